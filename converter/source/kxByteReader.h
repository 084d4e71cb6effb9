#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// Numbers stored in bytes a file gave, in either byte order. Reads are
// checked against the bytes' end: one past it returns 0 and keeps the first
// such error, so that a header is read field by field and checked once, with
// Check, before any of its values is used.
class kxByteReader
{
public:
  enum class cOrder
  {
    Little,
    Big
  };

  // The bytes must outlive the reader.
  kxByteReader(const uint8_t* data, uint64_t size, cOrder order = cOrder::Little);

  // The value of type T (an integer or a floating-point number) stored at
  // `bytes` in `order`, read without alignment and without a check.
  template <typename T>
  static T Load(const uint8_t* bytes, cOrder order = cOrder::Little)
  {
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    uint8_t copy[sizeof(T)];
    std::memcpy(copy, bytes, sizeof(T));
    if (order != kHostOrder)
      for (size_t i = 0; i < sizeof(T) / 2; ++i)
      {
        const uint8_t swapped = copy[i];
        copy[i] = copy[sizeof(T) - 1 - i];
        copy[sizeof(T) - 1 - i] = swapped;
      }
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
  }

  // The value at `offset`; 0 when it does not lie wholly within the bytes.
  template <typename T>
  T Read(uint64_t offset)
  {
    return Fits(offset, sizeof(T)) ? Load<T>(mData + offset, mOrder) : T{};
  }
  // The value at the cursor, which moves past it (also when it did not fit).
  template <typename T>
  T Next()
  {
    const T value = Read<T>(mPosition);
    mPosition += sizeof(T);
    return value;
  }

  uint64_t GetPosition() const;
  void SetPosition(uint64_t position);

  // The first read that did not fit, as text ("8 bytes at byte 20 lie past
  // the end of 24 bytes"); "" when every read fitted.
  const std::string& GetError() const;
  // Throws std::runtime_error with `what` and GetError() when a read did not
  // fit.
  void Check(const std::string& what) const;

private:
  static constexpr cOrder kHostOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? cOrder::Little : cOrder::Big;

  // True when `size` bytes at `offset` lie within the bytes; else records
  // the error unless one is recorded already.
  bool Fits(uint64_t offset, uint64_t size);

  const uint8_t* mData;
  uint64_t mSize;
  cOrder mOrder;
  uint64_t mPosition = 0;
  std::string mError;
};
