// The read-result cache: whole results of aggregate queries kept in memory
// by key, all dropped at once when the database's data version moves (any
// commit, by this process or another). Results are shared and read-only.
//
// Keys: CKey("filterStats", filter) renders the operation name and every
// argument in order; each key name belongs to exactly one result type.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "base/errors.h"
#include "base/textfmt.h"

namespace mt::db {

class ResultCache {
 public:
  using VersionFn = std::function<int64_t()>;
  using Erased = std::shared_ptr<const void>;

  explicit ResultCache(VersionFn data_version) : data_version_(std::move(data_version)) {}

  // The stored result of `key`, or the computation's. The computation runs
  // without the lock; an error is returned and never stored; a version of 0
  // (unreadable) bypasses the cache. A result computed while the version
  // moved on is returned but not stored.
  template <class T, class F>
  Result<std::shared_ptr<const T>> Get(const std::string& key, F&& compute) {
    auto r = getOrCompute(key, data_version_(), typeid(T), [&]() -> Result<Erased> {
      Result<T> v = compute();
      if (!v) return Fail(v.error());
      return Erased(std::make_shared<const T>(std::move(*v)));
    });
    if (!r) return Fail(r.error());
    return std::static_pointer_cast<const T>(*r);
  }

  // The step behind Get, with the version already read.
  Result<Erased> getOrCompute(const std::string& key, int64_t version, std::type_index type,
                              const std::function<Result<Erased>()>& compute);

 private:
  struct Entry {
    std::type_index type;
    Erased value;
  };
  VersionFn data_version_;
  std::mutex mu_;
  int64_t version_ = 0;
  std::map<std::string, Entry, std::less<>> entries_;
};

// Rendering of key arguments. Records take part through a free function
// AppendCacheKey(std::string&, const T&) found by argument lookup, which
// must render every field.
namespace ckey_detail {
inline void Append(std::string& out, std::string_view v) { out += Quote(v); }
inline void Append(std::string& out, const std::string& v) { out += Quote(v); }
inline void Append(std::string& out, const char* v) { out += Quote(v); }
inline void Append(std::string& out, bool v) { out += v ? "true" : "false"; }
template <class T>
  requires std::is_integral_v<T>
void Append(std::string& out, T v) {
  out += FormatInt(static_cast<int64_t>(v));
}
template <class T>
  requires std::is_floating_point_v<T>
void Append(std::string& out, T v) {
  out += FormatFloat(v, 'g', -1, sizeof(T) == 4 ? 32 : 64);
}
template <class T>
void Append(std::string& out, const std::optional<T>& v);
template <class T>
void Append(std::string& out, const std::vector<T>& v);
template <class T>
  requires requires(std::string& s, const T& t) { AppendCacheKey(s, t); }
void Append(std::string& out, const T& v) {
  out += '{';
  AppendCacheKey(out, v);
  out += '}';
}
template <class T>
void Append(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "nil";
  } else {
    Append(out, *v);
  }
}
template <class T>
void Append(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    Append(out, v[i]);
  }
  out += ']';
}
}  // namespace ckey_detail

template <class... A>
std::string CKey(std::string_view name, const A&... args) {
  std::string out(name);
  if constexpr (sizeof...(A) > 0) {
    out += '(';
    bool first = true;
    ((out += first ? "" : ",", first = false, ckey_detail::Append(out, args)), ...);
    out += ')';
  }
  return out;
}

}  // namespace mt::db
