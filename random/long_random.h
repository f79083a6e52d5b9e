#pragma once

// Long_Random is the interface of our generators of unsigned 32-bit values. It
// holds no data; random98 is the one implementation. operator() is the only
// draw the interface implements itself: it asks myrand() through the vtable,
// so every draw of a derived class passes through its own myrand().

#include <cstdint>

namespace morvane {

class Long_Random {
  public:
    virtual ~Long_Random();

    virtual std::int32_t statebufsize() const = 0;
    virtual void getstate(void* buffer) const = 0;
    virtual void setstate(const void* buffer) = 0;
    virtual void random_init(std::uint32_t seed) = 0;
    virtual std::uint32_t myrand() = 0;
    virtual std::uint32_t operator()();
    virtual std::uint32_t rand_n(std::uint32_t n) = 0;
    virtual double rand_fp() = 0;

  protected:
    Long_Random() = default;
    Long_Random(const Long_Random&) = default;
    Long_Random& operator=(const Long_Random&) = default;
};

}  // namespace morvane
