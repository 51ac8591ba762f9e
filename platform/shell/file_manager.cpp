/*
 * Shows a path in the desktop file manager. ShowInFileManager expands environment references,
 * makes the path absolute and stats it. It then asks the FileManager1 D-Bus service through
 * CallFileManager. When that call fails, it starts xdg-open detached on the folder. ExpandEnv is a
 * plain text substitution and serves as the first step.
 */
#include "platform/shell/file_manager.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/log.h"
#include "base/paths.h"
#include "base/process.h"

namespace mt::platform::shell {
namespace {

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when the file manager took the request.
bool CallFileManager(const char* method, const std::string& path) {
  // Each call opens the session bus and sends one file URI. It frees the URI, bus, reply and any
  // error on every path, and reports only whether a reply came back.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    g_object_unref(bus);
    return false;
  }
  const gchar* uris[] = {uri, nullptr};
  // The (^ass) format packs the null-terminated uris array as an array of strings, followed by an
  // empty string. The timeout is 10000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", method,
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  g_free(uri);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

std::string ExpandEnv(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '$' that is the last character is copied as is: "cost$" stays "cost$".
    if (s[i] != '$' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    std::string name;
    size_t j = i + 1;
    if (s[j] == '{') {
      size_t end = s.find('}', j);
      // An unclosed brace copies the rest of the text unchanged and ends the scan: "a${HOME" stays
      // "a${HOME".
      if (end == std::string_view::npos) {
        out += s.substr(i);
        break;
      }
      name = std::string(s.substr(j + 1, end - j - 1));
      i = end;
    } else {
      while (j < s.size() && NameChar(s[j])) ++j;
      // A '$' that is not followed by a name character stays literal: "$ 5" gives "$ 5".
      if (j == i + 1) {
        out += '$';
        continue;
      }
      name = std::string(s.substr(i + 1, j - i - 1));
      // Setting i to the last name character lets the loop's ++i resume right after the name; for
      // "$HOME/x" the scan continues at '/'.
      i = j - 1;
    }
    // Unset names expand to nothing.
    if (const char* v = std::getenv(name.c_str())) out += v;
  }
  return out;
}

Result<void> ShowInFileManager(const std::string& path, bool select) {
  auto abs = paths::Abs(ExpandEnv(path));
  if (!abs) return Fail(Errorf("failed to resolve the absolute path: %w", abs.error()));
  struct stat st {};
  if (::stat(abs->c_str(), &st) != 0) {
    return Fail(Errorf("failed to access the specified path: %w", PathError("stat", *abs, errno)));
  }
  const bool is_dir = S_ISDIR(st.st_mode);
  // Only a non-directory with select goes to ShowItems. A directory is shown with ShowFolders
  // whether select is set or not.
  const bool shown = select && !is_dir ? CallFileManager("ShowItems", *abs) : CallFileManager("ShowFolders", *abs);
  if (shown) return {};
  // The fallback opens the containing folder for a selected file, and the path itself otherwise.
  std::string folder = select && !is_dir ? paths::Dir(*abs) : *abs;
  process::Command open_folder;
  open_folder.argv = {"xdg-open", folder};
  // A failed xdg-open start is only logged; the function still succeeds once the path has been
  // found to exist.
  if (auto started = process::StartDetached(open_folder); !started) {
    log::Debugf("[shell] xdg-open %s: %v", folder, started.error());
  }
  return {};
}

}  // namespace mt::platform::shell
