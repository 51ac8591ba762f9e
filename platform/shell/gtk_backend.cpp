// The window mode: one GTK 3 window holding a WebKitGTK view of the loopback
// server's page. Every GTK call runs on the main thread; calls from other
// threads are handed to the main loop and wait for their answer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/strings.h"
#include "platform/shell/backend.h"
#include "platform/shell/page_runtime.h"

namespace mt::platform::shell {
namespace {

// Runs `fn` on the main loop and waits for it; at once when already there.
template <class F>
auto OnMain(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  // On the main loop already, fn runs directly. Queuing it and waiting there would never finish,
  // because the loop that must run the task is the one waiting.
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  struct Task {
    F fn;
    std::promise<R> done;
  };
  // The task lives on the heap and is owned by the callback, which deletes it after setting the
  // promise; the caller keeps only the future.
  auto* task = new Task{std::move(fn), {}};
  auto future = task->done.get_future();
  // Passing nullptr targets the default main context, the one that gtk_main iterates.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Task> t(static_cast<Task*>(data));
        t->done.set_value(t->fn());
        return G_SOURCE_REMOVE;
      },
      task);
  // Blocks the calling thread until the main loop has run fn. This wait is what keeps the
  // by-reference captures of the callers valid.
  return future.get();
}

// The address without its query, for the log (the boot query holds the
// token).
std::string WithoutQuery(const char* uri) {
  std::string s = uri ? uri : "";
  // With no '?' in the string, find returns npos and substr keeps the whole string.
  return s.substr(0, s.find('?'));
}

class GtkBackend : public Backend {
 public:
  GtkBackend(BackendHooks hooks, std::string origin) : hooks_(std::move(hooks)), origin_(std::move(origin)) {}

  Result<void> OpenWindow(const WindowOptions& options, const std::string& boot_url) override {
    return OnMain([&]() -> Result<void> { return OpenOnMain(options, boot_url); });
  }

  Result<void> Run() override {
    // After a Quit that came before Run, gtk_main is not entered; the queued quit callback would
    // find no main level to end.
    if (quit_requested_) return {};
    gtk_main();
    return {};
  }

  void Quit() override {
    // The flag is set before the invoke, so a Run that has not started yet returns at once.
    quit_requested_ = true;
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          // The check is needed because the callback can run when no gtk_main is active.
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  Result<std::vector<std::string>> Pick(DialogKind kind, const DialogOptions& options) override {
    return OnMain([&]() -> Result<std::vector<std::string>> { return PickOnMain(kind, options); });
  }

  Result<void> SetClipboardText(const std::string& text) override {
    return OnMain([&]() -> Result<void> {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      // Passing the length explicitly copies the whole string instead of stopping at a NUL byte.
      gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
      gtk_clipboard_store(clipboard);
      return {};
    });
  }

  Result<void> ArmDragOut(const std::vector<std::string>& paths, const std::string& image_path) override {
    return OnMain([&]() -> Result<void> {
      // With drag-out disabled by the window options, arming does nothing, so OnMotion never
      // starts a native drag.
      if (!drag_out_enabled_) return {};
      armed_paths_ = paths;
      armed_image_ = image_path;
      return {};
    });
  }

  Result<void> DisarmDragOut() override {
    return OnMain([&]() -> Result<void> {
      armed_paths_.clear();
      armed_image_.clear();
      return {};
    });
  }

 private:
  Result<void> OpenOnMain(const WindowOptions& options, const std::string& boot_url) {
    // A backend holds one window; a second OpenWindow fails instead of replacing it.
    if (window_) return Fail("the main window exists already");
    drop_enabled_ = options.enable_file_drop;
    drag_out_enabled_ = options.enable_drag_out;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    // The 0–255 channels become GDK's 0.0–1.0 range: 255 maps to 1.0, and 128 to about 0.5.
    GdkRGBA bg = {options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0,
                  options.background.a / 255.0};

    WebKitWebContext* context = webkit_web_context_get_default();
    // The page only ever talks to 127.0.0.1: never through a proxy.
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    // The view is built on the default context whose proxy was just turned off.
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    webkit_web_view_set_background_color(view_, &bg);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, options.dev_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // Every handler receives this object as user data, so the backend has to outlive the window
    // and the view.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkBackend::OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkBackend::OnLoadChanged), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&GtkBackend::OnDragDataReceived), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&GtkBackend::OnDragDrop), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&GtkBackend::OnMotion), this);
    g_signal_connect(view_, "drag-data-get", G_CALLBACK(&GtkBackend::OnDragDataGet), this);
    g_signal_connect(view_, "drag-failed", G_CALLBACK(&GtkBackend::OnDragFailed), this);
    g_signal_connect(view_, "drag-end", G_CALLBACK(&GtkBackend::OnDragEnd), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkBackend::OnDestroy), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, boot_url.c_str());
    return {};
  }

  Result<std::vector<std::string>> PickOnMain(DialogKind kind, const DialogOptions& options) {
    // Both folder kinds use the folder action; only kFolders allows choosing several entries.
    const bool folders = kind != DialogKind::kFile;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_create_folders(fc, options.can_create_folders);
    gtk_file_chooser_set_select_multiple(fc, kind == DialogKind::kFolders);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (!options.start_dir.empty()) gtk_file_chooser_set_current_folder(fc, options.start_dir.c_str());
    std::vector<std::string> chosen;
    // gtk_native_dialog_run blocks until the dialog closes. Any response but Accept returns an
    // empty list, not an error.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(fc);
      for (GSList* n = names; n != nullptr; n = n->next) {
        chosen.emplace_back(static_cast<char*>(n->data));
        // Each name is copied into the vector and then freed, and the list itself is freed once
        // the loop ends.
        g_free(n->data);
      }
      g_slist_free(names);
    }
    g_object_unref(chooser);
    return chosen;
  }

  // ---- Navigation: our own origin only.
  bool IsOwnOrigin(const char* uri) const {
    if (!uri) return false;
    std::string_view u(uri);
    return u == origin_ || strings::HasPrefix(u, origin_ + "/") || strings::HasPrefix(u, origin_ + "?");
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    // Response decisions go to WebKit's default handling; only navigation and new-window decisions
    // are checked here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // New windows are refused whatever their address. Navigations in the same window pass only
    // within the backend's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !self->IsOwnOrigin(uri)) {
      log::Debugf("[shell] blocked navigation to %s", WithoutQuery(uri));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) log::Debugf("[shell] page loaded: %s", WithoutQuery(webkit_web_view_get_uri(view)));
  }

  static void OnDestroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    // Clearing the pointers makes Dropped and OnDragEnd skip their scripts once the view is gone.
    self->window_ = nullptr;
    self->view_ = nullptr;
    // The last window closed: the application quits.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // ---- File drop: the paths come from the uri-list GTK hands over, the drop
  // target from the page at the drop point.
  static gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    // While a drag-out runs, the drag is this backend's own, so its drop is not reported as a file
    // drop.
    if (!self->drop_enabled_ || self->drag_out_active_) return FALSE;
    self->drop_x_ = x;
    self->drop_y_ = y;
    // The drop and its data can arrive in either order. If the data for this same context came
    // first, the drop is reported now; otherwise awaiting_drop_ lets OnDragDataReceived report it.
    if (self->pending_context_ == context && !self->pending_files_.empty()) {
      self->Dropped(std::move(self->pending_files_));
      self->pending_files_.clear();
      self->pending_context_ = nullptr;
    } else {
      self->awaiting_drop_ = true;
    }
    return FALSE;  // the page sees the drop too (its marking ends there)
  }

  static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                 guint, guint, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    if (!self->drop_enabled_ || self->drag_out_active_) return;
    std::vector<std::string> files;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u && *u; ++u) {
      // URIs that do not map to local file names are skipped.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        files.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
    // When the drop came first, the data signal's coordinates replace the drop's before the drop
    // is reported.
    if (self->awaiting_drop_) {
      self->awaiting_drop_ = false;
      self->drop_x_ = x;
      self->drop_y_ = y;
      self->Dropped(std::move(files));
      return;
    }
    // Otherwise the files wait for the drop on this context, and a later data event replaces them.
    self->pending_context_ = context;
    self->pending_files_ = std::move(files);
  }

  struct DropQuery {
    GtkBackend* self;
    std::vector<std::string> files;
  };

  void Dropped(std::vector<std::string> files) {
    // An empty list, such as one holding only non-local URIs, or a destroyed view produces no drop
    // event.
    if (files.empty() || !view_) return;
    // The query object carries the files through the asynchronous script call, and its callback
    // deletes it.
    auto* query = new DropQuery{this, std::move(files)};
    const std::string script = DropTargetQuery(drop_x_, drop_y_);
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<DropQuery> q(static_cast<DropQuery*>(data));
          FileDrop drop;
          drop.files = std::move(q->files);
          // A failed evaluation still delivers the drop, only without attributes.
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            if (gchar* text = jsc_value_to_string(value)) {
              try {
                auto attrs = nlohmann::json::parse(text);
                for (const auto& [k, v] : attrs.items()) {
                  // Only string-valued attributes are kept.
                  if (v.is_string()) drop.attributes[k] = v.get<std::string>();
                }
              } catch (const nlohmann::json::exception&) {
                // No readable target: the drop counts as one on no marked element.
              }
              g_free(text);
            }
            g_object_unref(value);
          }
          // deliver_drop may be unset, in which case the drop is discarded.
          if (q->self->hooks_.deliver_drop) q->self->hooks_.deliver_drop(std::move(drop));
        },
        query);
  }

  // ---- Drag-out: once armed, the next drag gesture in the page becomes a
  // native drag of the armed files.
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    // A drag starts only when paths are armed, no drag-out is running and the first mouse button
    // is held during the motion.
    if (self->armed_paths_.empty() || self->drag_out_active_ || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    // The target list offers only URI targets, which OnDragDataGet fills from drag_uris_.
    gtk_target_list_add_uri_targets(targets, 0);
    // The flag is set before gtk_drag_begin, so any signal emitted while the drag starts already
    // sees the drag as this backend's own.
    self->drag_out_active_ = true;
    self->drag_out_failed_ = false;
    self->drag_uris_.clear();
    for (const auto& p : self->armed_paths_) {
      if (gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr)) {
        self->drag_uris_.emplace_back(uri);
        g_free(uri);
      }
    }
    GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, 1,
                                                              reinterpret_cast<GdkEvent*>(event),
                                                              static_cast<gint>(event->x), static_cast<gint>(event->y));
    gtk_target_list_unref(targets);
    if (context && !self->armed_image_.empty()) {
      // The image is scaled to 64 by 64 with its hotspot at the top-left corner. If the file
      // cannot be loaded, GTK's default icon stays.
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(self->armed_image_.c_str(), 64, 64, nullptr)) {
        gtk_drag_set_icon_pixbuf(context, icon, 0, 0);
        g_object_unref(icon);
      }
    }
    // If the drag could not start, the paths stay armed, so a later motion tries again.
    if (!context) self->drag_out_active_ = false;
    // Returning TRUE stops the motion event here instead of passing it on to the page.
    return TRUE;
  }

  static void OnDragDataGet(GtkWidget* widget, GdkDragContext*, GtkSelectionData* data, guint, guint,
                            gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    if (!self->drag_out_active_) return;
    std::vector<gchar*> uris;
    // The pointers point into drag_uris_, which stays unchanged until the next drag begins. The
    // trailing nullptr ends the list.
    for (auto& u : self->drag_uris_) uris.push_back(u.data());
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
    // Stopping the emission keeps any later handler from replacing the URI list.
    g_signal_stop_emission_by_name(widget, "drag-data-get");
  }

  static gboolean OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    // The failure is only recorded here; OnDragEnd reports it.
    if (self->drag_out_active_) self->drag_out_failed_ = true;
    return FALSE;
  }

  static void OnDragEnd(GtkWidget* widget, GdkDragContext*, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    if (!self->drag_out_active_) return;
    // Ending the drag also disarms it, so the next drag-out needs a new ArmDragOut.
    self->drag_out_active_ = false;
    self->armed_paths_.clear();
    self->armed_image_.clear();
    // The page learns whether the drag succeeded: true unless drag-failed fired during this drag.
    const std::string script = DragOutEndedScript(!self->drag_out_failed_);
    if (self->view_) {
      webkit_web_view_evaluate_javascript(self->view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
    g_signal_stop_emission_by_name(widget, "drag-end");
  }

  BackendHooks hooks_;
  const std::string origin_;
  // Atomic because Quit may run on any thread while Run reads the flag.
  std::atomic<bool> quit_requested_{false};

  // Main thread only, from here on.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool drop_enabled_ = true;
  bool drag_out_enabled_ = true;
  // Marks which drag the stashed files belong to; this code only compares it and never
  // dereferences it.
  GdkDragContext* pending_context_ = nullptr;
  std::vector<std::string> pending_files_;
  bool awaiting_drop_ = false;
  // The drop point handed to DropTargetQuery.
  double drop_x_ = 0, drop_y_ = 0;
  std::vector<std::string> armed_paths_;
  std::string armed_image_;
  // URIs built when the drag starts and kept alive for OnDragDataGet.
  std::vector<std::string> drag_uris_;
  bool drag_out_active_ = false;
  bool drag_out_failed_ = false;
};

}  // namespace

Result<std::unique_ptr<Backend>> NewGtkBackend(BackendHooks hooks, std::string origin) {
  // WebKit's own sandbox and compositing choices stay theirs; GTK needs a
  // display.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Fail(Sprintf("window shell: cannot open display %q", display ? display : ""));
  }
  return std::unique_ptr<Backend>(new GtkBackend(std::move(hooks), std::move(origin)));
}

}  // namespace mt::platform::shell
