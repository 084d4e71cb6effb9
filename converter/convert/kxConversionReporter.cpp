#include "kxConversionReporter.h"

namespace
{
const std::size_t kMaxTextBytes = 1000;
const std::chrono::milliseconds kMinInterval(100);

// Length of the valid UTF-8 sequence at `text[i]`, 0 when it is not one.
std::size_t GetSequenceLength(const std::string& text, std::size_t i)
{
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  uint32_t code = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if ((byte & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}
} // namespace

kxConversionReporter::kxConversionReporter(std::FILE* out) : mOut(out) {}

void kxConversionReporter::Progress(int read, int write, bool force)
{
  if (read == mRead && write == mWrite) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!force && mRead >= 0 && now - mLastPrint < kMinInterval) {
    return;
  }
  mRead = read;
  mWrite = write;
  mLastPrint = now;
  PrintLine("progress read=" + std::to_string(read) + " write=" + std::to_string(write));
}

void kxConversionReporter::Warning(const std::string& text)
{
  PrintLine("warning " + Sanitize(text));
}

void kxConversionReporter::Error(const std::string& text)
{
  PrintLine("error " + Sanitize(text));
}

void kxConversionReporter::Done()
{
  PrintLine("done");
}

std::string kxConversionReporter::Sanitize(const std::string& text)
{
  std::string clean;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = GetSequenceLength(text, i);
    std::string piece;
    if (length == 0) {
      piece = "?";
      i += 1;
    } else if (length == 1 && static_cast<unsigned char>(text[i]) < 0x20) {
      piece = " ";
      i += 1;
    } else {
      piece = text.substr(i, length);
      i += length;
    }
    if (clean.size() + piece.size() > kMaxTextBytes) {
      break;
    }
    clean += piece;
  }
  return clean;
}

void kxConversionReporter::PrintLine(const std::string& line)
{
  std::fputs((line + "\n").c_str(), mOut);
  std::fflush(mOut);
}
