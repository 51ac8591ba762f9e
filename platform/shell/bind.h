// The typed adapter behind CallRegistry::Bind: decodes the JSON argument
// array into a handler's parameters and encodes its result, so that each
// service's binding table is one line per method:
//
//   r.Bind("config", "Get", svc, &config::Service::Get);
//   r.Bind("config", "SetLibraryMode", [svc](std::string mode) { return svc->SetLibraryMode(mode); });
//
// Parameters may be texts, bools, integers, floats, nlohmann::json (taken as
// it is), std::optional (null is absent), std::vector (null is empty),
// std::map with text keys, and records that declare
//   Result<void> FromJSON(const nlohmann::json&, T&)
// beside them (found by argument-dependent lookup). Results are written by
// json::Writer::Value, so records need their WriteValue (base/json.h).
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json.h"
#include "base/json_nlohmann.h"
#include "base/textfmt.h"

namespace mt::platform::shell {

// Declared before bind_detail so its helpers can recurse into DecodeArg for list, map and optional
// elements.
template <class T>
Result<T> DecodeArg(const nlohmann::json& j);

namespace bind_detail {

// These traits recognise optional, vector and text-keyed map, and each exposes its element type as
// `type` so DecodeArg can decode the elements by recursion.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using type = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using type = T;
};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {
  using type = T;
};
template <class T>
struct IsResult : std::false_type {};
// A handler returning Result (std::expected<T, Error>) has its error passed on to the caller
// instead of being encoded as a value.
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {
  using type = T;
};

// The call is unqualified, so FromJSON is found by argument-dependent lookup in T's namespace.
template <class T>
concept HasFromJSON = requires(const nlohmann::json& j, T& v) {
  { FromJSON(j, v) } -> std::same_as<Result<void>>;
};

// The type a parameter is decoded as (views are decoded into owners).
template <class P>
using Stored = std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, std::string_view>, std::string,
                                  std::remove_cvref_t<P>>;

// For a lambda or functor, the signature is read from &F::operator(). A generic lambda or an
// overloaded call operator has no single such address and cannot be bound. Each parameter type is
// passed through Stored, so a std::string_view parameter is decoded into an owning std::string.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<Stored<A>...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<Stored<A>...>;
};
// The noexcept forms reuse the plain forms' Return and Args.
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};

// For example, a string given where a number is wanted reads "want a number, got string".
inline Error TypeError(const char* want, const nlohmann::json& j) {
  return Error(Sprintf("want %s, got %s", want, j.type_name()));
}

// The result as JSON text.
template <class R>
std::string Encode(const R& value) {
  json::Writer w;
  w.Value(value);
  return w.Take();
}

template <class Tuple, size_t... I>
Result<Tuple> DecodeArgs(const nlohmann::json& args, std::index_sequence<I...>) {
  Tuple out;
  std::optional<Error> failed;
  [[maybe_unused]] auto one = [&](auto& slot, size_t index) {
    if (failed) return;
    using T = std::remove_cvref_t<decltype(slot)>;
    auto v = DecodeArg<T>(args[index]);
    if (!v) {
      failed = Error(Sprintf("argument %d: %s", static_cast<int>(index) + 1, v.error().Message()), kBadCall);
      return;
    }
    slot = std::move(*v);
  };
  (one(std::get<I>(out), I), ...);
  if (failed) return Fail(*failed);
  return out;
}

}  // namespace bind_detail

template <class T>
Result<T> DecodeArg(const nlohmann::json& j) {
  using namespace bind_detail;
  // The branches are tried in order, and bool must come before the integral branch because bool is
  // an integral type.
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return j;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return Fail(TypeError("a text", j));
    return j.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return Fail(TypeError("a boolean", j));
    return j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // An unsigned JSON number is checked against T's maximum. For int8_t, 200 fails with "number
    // out of range".
    if (j.is_number_unsigned()) {
      auto v = j.get<uint64_t>();
      if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return Fail("number out of range");
      return static_cast<T>(v);
    }
    // Signed JSON numbers are checked against T's range. Any negative value fails for an unsigned
    // T.
    if (j.is_number_integer()) {
      auto v = j.get<int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (v < 0) return Fail("number out of range");
      } else {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
          return Fail("number out of range");
        }
      }
      return static_cast<T>(v);
    }
    // A floating JSON number such as 1.5 is not accepted for an integer parameter.
    return Fail(TypeError("an integer", j));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Any JSON number is accepted for a floating parameter, and integers are converted through
    // double.
    if (!j.is_number()) return Fail(TypeError("a number", j));
    return static_cast<T>(j.get<double>());
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return T{};
    auto v = DecodeArg<typename IsOptional<T>::type>(j);
    if (!v) return Fail(v.error());
    return T{std::move(*v)};
  } else if constexpr (IsVector<T>::value) {
    T out;
    if (j.is_null()) return out;
    if (!j.is_array()) return Fail(TypeError("a list", j));
    for (const auto& e : j) {
      auto v = DecodeArg<typename IsVector<T>::type>(e);
      if (!v) return Fail(v.error());
      out.push_back(std::move(*v));
    }
    return out;
  } else if constexpr (IsTextMap<T>::value) {
    T out;
    if (j.is_null()) return out;
    if (!j.is_object()) return Fail(TypeError("an object", j));
    // A JSON object's keys are unique, so emplace never meets an existing key.
    for (const auto& [k, e] : j.items()) {
      auto v = DecodeArg<typename IsTextMap<T>::type>(e);
      if (!v) return Fail(v.error());
      out.emplace(k, std::move(*v));
    }
    return out;
  } else if constexpr (HasFromJSON<T>) {
    // T must be default-constructible. FromJSON fills the value in place, and its error is passed
    // on unchanged.
    T out{};
    if (auto r = FromJSON(j, out); !r) return Fail(r.error());
    return out;
  } else {
    // The condition depends on T, so it fires only when DecodeArg is instantiated for a type no
    // branch handles.
    static_assert(sizeof(T) == 0, "declare Result<void> FromJSON(const nlohmann::json&, T&) beside T");
  }
}

// Registers a handler that takes the JSON argument array and returns the result as JSON text. The
// argument count must equal the arity exactly; otherwise the call fails with kBadCall, for example
// "config/Get takes 1 argument(s), got 2". Decoding errors are wrapped with the "service/method"
// name.
template <class F>
void CallRegistry::Bind(std::string service, std::string method, F&& fn) {
  using Sig = bind_detail::Signature<std::remove_cvref_t<F>>;
  using Args = typename Sig::Args;
  using R = typename Sig::Return;
  constexpr size_t kArity = std::tuple_size_v<Args>;
  std::string name = service + "/" + method;
  Register(std::move(service), std::move(method),
           [fn = std::forward<F>(fn), name](const nlohmann::json& args) -> Result<std::string> {
             if (args.size() != kArity) {
               return Fail(Error(Sprintf("%s takes %d argument(s), got %d", name, static_cast<int>(kArity),
                                         static_cast<int>(args.size())),
                                 kBadCall));
             }
             auto decoded = bind_detail::DecodeArgs<Args>(args, std::make_index_sequence<kArity>{});
             if (!decoded) return Fail(Wrap(name, decoded.error()));
             // A void handler, or one returning Result<void>, answers "null". An error from a
             // Result-returning handler is passed on without the method name.
             if constexpr (std::is_void_v<R>) {
               std::apply(fn, std::move(*decoded));
               return std::string("null");
             } else if constexpr (bind_detail::IsResult<R>::value) {
               auto r = std::apply(fn, std::move(*decoded));
               if (!r) return Fail(r.error());
               if constexpr (std::is_void_v<typename bind_detail::IsResult<R>::type>) {
                 return std::string("null");
               } else {
                 return bind_detail::Encode(*r);
               }
             } else {
               return bind_detail::Encode(std::apply(fn, std::move(*decoded)));
             }
           });
}

// Expands the member's Stored argument types into the pack A, using a templated lambda called with
// a null tuple pointer. It then binds a lambda that takes those types by value. `object` is
// captured as a raw pointer, so it must stay alive for as long as the binding can be called.
template <class S, class M>
void CallRegistry::Bind(std::string service, std::string method, S* object, M member) {
  using Sig = bind_detail::Signature<M>;
  [&]<class... A>(std::tuple<A...>*) {
    Bind(std::move(service), std::move(method),
         [object, member](A... args) { return (object->*member)(std::move(args)...); });
  }(static_cast<typename Sig::Args*>(nullptr));
}

}  // namespace mt::platform::shell
