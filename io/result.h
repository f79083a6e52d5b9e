#pragma once

// A value, or the Status that says why there is none: what a step returns
// when it makes something and can fail. [[nodiscard]], as Status is.

#include <cassert>
#include <optional>
#include <utility>

#include "io/status.h"

namespace morvane {

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    // A failure; `error` must not be a success.
    Result(Status error) : status_(std::move(error)) { assert(!status_.ok()); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success, or why there is no value.
    const Status& status() const& { return status_; }
    Status status() && { return std::move(status_); }

    // The value; only after ok().
    T& value() & {
        assert(ok());
        return *value_;
    }
    const T& value() const& {
        assert(ok());
        return *value_;
    }
    T value() && {
        assert(ok());
        return std::move(*value_);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

  private:
    Status status_;
    std::optional<T> value_;
};

}  // namespace morvane
