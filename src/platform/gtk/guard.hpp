// The one guard of every GLib, GTK and WebKit callback of the backend. GLib calls C functions; an
// exception that left a handler would unwind through C frames, which is undefined behaviour. So every
// handler is registered as guard<handler>: a function of the same signature that catches everything,
// reports it on stderr and returns the type's zero value (FALSE, nullptr) as GLib's "not handled".
#pragma once

#include <cstdio>
#include <exception>
#include <type_traits>

namespace kestrin::platform::gtk {

namespace detail {

inline void report_callback_exception(const char* what) noexcept {
  std::fprintf(stderr, "kestrin-ui: a window callback failed: %s\n", what != nullptr ? what : "unknown exception");
}

template <typename Function>
struct Guard;

template <typename Result, typename... Args>
struct Guard<Result (*)(Args...)> {
  template <Result (*Handler)(Args...)>
  static Result call(Args... args) noexcept {
    try {
      return Handler(args...);
    } catch (const std::exception& e) {
      report_callback_exception(e.what());
    } catch (...) {
      report_callback_exception(nullptr);
    }
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
};

}  // namespace detail

/// `Handler`, guarded: pass guard<handler> wherever GLib takes a callback (G_CALLBACK(guard<on_x>)).
template <auto Handler>
inline constexpr auto guard = &detail::Guard<decltype(Handler)>::template call<Handler>;

/// Destroy notifiers for data of type T handed to GLib (pass guard<destroy<T>>).
template <typename T>
void destroy(void* data) {
  delete static_cast<T*>(data);
}
/// The same for a signal's closure data (g_signal_connect_data).
template <typename T, typename Closure>
void destroy_closure_data(void* data, Closure*) {
  delete static_cast<T*>(data);
}

}  // namespace kestrin::platform::gtk
