// The private clipboard format (see clipboard.h).
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace toolkit::clip {
namespace {

// Writes the least significant byte first whatever the host's byte order, so the bytes mean the
// same on every machine: 0x0102 goes out as 02 01 00 00.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads back what put32 wrote. Nothing is checked here: the caller makes sure that four bytes
// follow at. The cast through unsigned char keeps a byte of 0x80 or more from sign-extending over
// the higher ones.
std::uint32_t get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

QString mime() { return QString::fromLatin1(kMimeType.data(), static_cast<qsizetype>(kMimeType.size())); }

}  // namespace

// Two header words, kind and record count, then each record as a length word and its bytes: "ab"
// and "" take 8 + 6 + 4 = 18 bytes. An empty result can only mean a limit was passed, since even
// no records give the 8 header bytes.
std::string encode(std::uint32_t kind, const std::vector<std::string>& records) {
  if (records.size() > kMaxRecords) return {};
  std::size_t size = 8;
  for (const std::string& r : records) size += 4 + r.size();
  if (size > kMaxBytes) return {};
  std::string out;
  out.reserve(size);
  put32(out, kind);
  put32(out, static_cast<std::uint32_t>(records.size()));
  for (const std::string& r : records) {
    put32(out, static_cast<std::uint32_t>(r.size()));
    out += r;
  }
  return out;
}

// Fills records only on None; every error leaves it empty, because the records gather in a local
// vector first.
ReadError decode(std::string_view b, std::uint32_t expectedKind, std::vector<std::string>& records) {
  records.clear();
  if (b.size() > kMaxBytes) return ReadError::TooLarge;
  if (b.size() < 8) return ReadError::Short;
  if (get32(b, 0) != expectedKind) return ReadError::WrongKind;
  std::uint32_t n = get32(b, 4);
  if (n > kMaxRecords) return ReadError::TooMany;
  // Every record needs at least its length word: refuse a count the bytes
  // cannot hold before reserving room for it.
  if (n > (b.size() - 8) / 4) return ReadError::RecordOverruns;
  std::vector<std::string> out;
  out.reserve(n);
  std::size_t at = 8;
  for (std::uint32_t i = 0; i < n; ++i) {
    // at never passes the end, so the subtraction cannot wrap. The length below is likewise held
    // against the bytes left rather than added to at, where a huge value could overflow.
    if (b.size() - at < 4) return ReadError::RecordOverruns;
    std::uint32_t len = get32(b, at);
    at += 4;
    if (len > b.size() - at) return ReadError::RecordOverruns;
    out.emplace_back(b.substr(at, len));
    at += len;
  }
  if (at != b.size()) return ReadError::TrailingBytes;
  records = std::move(out);
  return ReadError::None;
}

// When encode refuses the records, the clipboard keeps what it held.
Status put(std::uint32_t kind, const std::vector<std::string>& records) {
  std::string bytes = encode(kind, records);
  if (bytes.empty()) return Status::Refused;
  auto* data = new QMimeData;  // the clipboard takes ownership
  data->setData(mime(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  return Status::Ok;
}

ReadError get(std::uint32_t expectedKind, std::vector<std::string>& records) {
  records.clear();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(mime())) return ReadError::NoItem;
  QByteArray bytes = data->data(mime());
  return decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), expectedKind,
                records);
}

}  // namespace toolkit::clip
