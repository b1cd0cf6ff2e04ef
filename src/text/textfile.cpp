// A whole text file in memory: its lines split, its style detected, text encoded for it.
#include "text/textfile.h"

namespace gm {

namespace {

// Lines split inside bytes[from, size); offsets stay those of the whole array.
std::vector<LineSpan> SplitFrom(QByteArrayView bytes, qsizetype from) {
  std::vector<LineSpan> lines;
  if (from >= bytes.size()) return lines;
  lines.reserve(size_t((bytes.size() - from) / 48 + 1));
  ForEachLine(bytes.sliced(from), [&](LineSpan span) {
    span.begin += from;
    lines.push_back(span);
  });
  return lines;
}

}  // namespace

std::vector<LineSpan> SplitLines(QByteArrayView bytes) { return SplitFrom(bytes, 0); }

QByteArrayView TextFile::lineBytes(size_t i) const {
  const LineSpan& span = lines.at(i);
  return QByteArrayView(bytes.constData() + span.begin, span.length);
}

QByteArrayView TextFile::rawLine(size_t i) const {
  const LineSpan& span = lines.at(i);
  return QByteArrayView(bytes.constData() + span.begin, span.length + span.terminatorLength);
}

QString TextFile::line(size_t i) const { return Decode(lineBytes(i), style.encoding); }

QStringList TextFile::decodedLines() const {
  QStringList result;
  result.reserve(qsizetype(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) result.append(line(i));
  return result;
}

bool TextFile::endsWithLineEnd() const { return !lines.empty() && lines.back().terminatorLength > 0; }

TextFile ParseText(QByteArray bytes) {
  TextFile file;
  file.bytes = std::move(bytes);
  file.style = DetectStyle(file.bytes);
  file.bodyStart = file.style.encoding == Encoding::Utf8Bom ? BomLength(file.bytes) : 0;
  file.lines = SplitFrom(file.bytes, file.bodyStart);
  return file;
}

// The byte order mark is not part of the text: WriteNewTextFile puts it in front, and an
// append goes after the one already in the file.
Status EncodeText(const QString& text, const TextStyle& style, QByteArray* out,
                  const QString& fileName) {
  QString refused;
  if (EncodeWithLineEnd(text, style.encoding, style.lineEnd, out, &refused)) return Status::Ok();
  const QString list = CharactersForMessage(refused);
  if (fileName.isEmpty()) {
    return Status::Error(QStringLiteral("编码无法保存这些字符：%1，未写入任何内容。").arg(list));
  }
  return Status::Error(
      QStringLiteral("文件“%1”的编码无法保存这些字符：%2，未写入任何内容。").arg(fileName, list));
}

Status EncodeFileContent(const QString& text, const TextStyle& style, QByteArray* out,
                         const QString& fileName) {
  const Status encoded = EncodeText(text, style, out, fileName);
  if (encoded.ok() && style.encoding == Encoding::Utf8Bom) out->prepend(kUtf8Bom, 3);
  return encoded;
}

}  // namespace gm
