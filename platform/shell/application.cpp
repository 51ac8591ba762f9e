/*
 * Builds the window shell from its options. Create reads the environment's mode, and in test mode
 * it makes a TestScript and binds the "_test" service. It then starts the loopback server, which
 * carries the call registry, the event hub, the assets and the page runtime script, and only after
 * that makes the browser or GTK backend, because the GTK backend needs the server's origin.
 * Dialogs and the clipboard go to the TestScript when one exists and to the backend otherwise.
 * Drops reach the registered handler on detached threads, and the "/_test/" routes let a test
 * queue dialog answers, read back what was asked, post drops and quit.
 */
#include "platform/shell/application.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/json_nlohmann.h"
#include "base/log.h"
#include "platform/shell/backend.h"
#include "platform/shell/file_manager.h"
#include "platform/shell/page_runtime.h"
#include "platform/shell/test_script.h"

namespace mt::platform::shell {

// Both variables are matched exactly and case-sensitively. "Browser" leaves the default mode, and
// any test value other than "1", such as "true", leaves test mode off.
Environment EnvironmentFromProcess() {
  Environment env;
  const char* mode = std::getenv("MARROWTIDE_SHELL");
  if (mode && std::string_view(mode) == "browser") env.mode = Mode::kBrowser;
  const char* test = std::getenv("MARROWTIDE_TEST_SHELL");
  env.test = test && std::string_view(test) == "1";
  return env;
}

// A 32-bit FNV-1a hash of the key, reduced to 20000..29999, so the same key gives the same port on
// every launch. For example, "a" hashes to 0xE40C292C (3826002220), 3826002220 % 10000 = 2220, and
// the port is 22220.
int StablePort(std::string_view key) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return 20000 + static_cast<int>(h % 10000);
}

Application::Application(AppOptions options) : options_(std::move(options)) {}

// server_ is null when Create failed before the server started, for example when no asset handler
// was given.
Application::~Application() {
  if (server_) server_->Stop();
}

// If a step after the server starts fails, the returned error destroys the app, and its destructor
// stops the server again.
Result<std::unique_ptr<Application>> Application::Create(AppOptions options) {
  if (!options.assets) return Fail("shell: no asset handler");
  std::unique_ptr<Application> app(new Application(std::move(options)));
  // The lambdas below capture this raw pointer. It stays valid when the unique_ptr is moved to the
  // caller because the Application lives on the heap.
  Application* self = app.get();
  const Environment env = self->options_.environment;
  if (env.test) {
    self->script_ = std::make_unique<TestScript>();
    self->BindTestService();
  }

  ServerOptions server;
  server.calls = &self->calls_;
  server.events = &self->events_;
  server.assets = self->options_.assets;
  server.runtime_script = PageRuntimeScript(env.mode);
  // Browser mode takes whatever port the server picks, so only the window keeps a stable origin.
  if (env.mode == Mode::kWindow) server.preferred_port = self->options_.preferred_port;
  // Test routes exist only in test mode, which is also the only mode where script_ is set.
  // TestRoute can therefore use script_ without a check.
  if (env.test) server.test_routes = [self](const Request& req, Response& res) { return self->TestRoute(req, res); };
  auto started = LoopbackServer::Start(std::move(server));
  if (!started) return Fail(started.error());
  self->server_ = std::move(*started);

  if (env.mode == Mode::kBrowser) {
    self->backend_ = NewBrowserBackend();
  } else {
    BackendHooks hooks;
    hooks.deliver_drop = [self](FileDrop drop) { self->DeliverDrop(std::move(drop)); };
    // Drops from the GTK window go through the same DeliverDrop as the test route's synthetic
    // drops.
    auto gtk = NewGtkBackend(std::move(hooks), self->server_->Guard().Origin());
    if (!gtk) return Fail(gtk.error());
    self->backend_ = std::move(*gtk);
  }
  return app;
}

void Application::Broadcast(std::string_view name, std::string_view payload_json) {
  events_.Broadcast(name, payload_json);
}

// In browser mode the browser backend prints the boot address itself. This print covers a test
// that drives the window through that address.
Result<void> Application::CreateMainWindow(const WindowOptions& window) {
  std::string url = server_->BootURL();
  if (options_.environment.test && options_.environment.mode == Mode::kWindow) {
    // A test drives the window through the same routes as a browser.
    std::string line = url + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return backend_->OpenWindow(window, url);
}

// Stop hooks run even when the loop returns an error, and the loop's result is returned only after
// the server is stopped.
Result<void> Application::Run() {
  for (const auto& h : options_.hooks) {
    if (h.startup) h.startup();
  }
  auto r = backend_->Run();
  for (const auto& h : options_.hooks) {
    if (h.shutdown) h.shutdown();
  }
  server_->Stop();
  return r;
}

void Application::Quit() { backend_->Quit(); }

// In test mode the script answers in either mode, so no native dialog opens.
Result<std::vector<std::string>> Application::Pick(DialogKind kind, const DialogOptions& options) {
  if (script_) return script_->Answer(kind, options);
  return backend_->Pick(kind, options);
}

// A cancelled dialog (an empty list) gives "". If more than one path comes back, only the first is
// returned.
Result<std::string> Application::PickFolder(const DialogOptions& options) {
  auto r = Pick(DialogKind::kFolder, options);
  if (!r) return Fail(r.error());
  return r->empty() ? std::string() : r->front();
}

Result<std::vector<std::string>> Application::PickFolders(const DialogOptions& options) {
  return Pick(DialogKind::kFolders, options);
}

Result<std::string> Application::PickFile(const DialogOptions& options) {
  auto r = Pick(DialogKind::kFile, options);
  if (!r) return Fail(r.error());
  return r->empty() ? std::string() : r->front();
}

Result<void> Application::SetClipboardText(std::string_view text) {
  if (script_) {
    script_->SetClipboard(std::string(text));
    return {};
  }
  return backend_->SetClipboardText(std::string(text));
}

// The lock is needed because the handler is read by DeliverDrop from window and server threads.
void Application::OnFilesDropped(DropHandler handler) {
  std::lock_guard lock(drop_mu_);
  drop_handler_ = std::move(handler);
}

// The handler is copied under the lock and called outside it, on its own detached thread. A slow
// handler therefore holds up neither the caller nor the lock, and replacing the handler does not
// affect a drop already in flight. With no handler set, the drop is discarded.
void Application::DeliverDrop(FileDrop drop) {
  DropHandler handler;
  {
    std::lock_guard lock(drop_mu_);
    handler = drop_handler_;
  }
  if (!handler) return;
  std::thread([handler = std::move(handler), drop = std::move(drop)] { handler(drop); }).detach();
}

Result<void> Application::ArmDragOut(const std::vector<std::string>& paths, const std::string& image_path) {
  return backend_->ArmDragOut(paths, image_path);
}

Result<void> Application::DisarmDragOut() { return backend_->DisarmDragOut(); }

Result<void> Application::OpenFileManager(const std::string& path, bool select) {
  return ShowInFileManager(path, select);
}

void Application::BindTestService() {
  calls_.Bind("_test", "Emit", [this](std::string name, nlohmann::json payload) {
    Broadcast(name, json::Encode(payload));
  });
  // Returns an error carrying the given text, so a test can exercise a failing call end to end.
  calls_.Bind("_test", "Fail", [](std::string text) -> Result<void> { return mt::Fail(std::move(text)); });
}

// Returns true once `res` is filled and false for any path or method it does not handle. A POST
// body is parsed as JSON, with an empty body treated as {}. A GET body is never parsed.
bool Application::TestRoute(const Request& req, Response& res) {
  auto ok = [&] {
    res.status = 200;
    res.SetHeader("Content-Type", "application/json");
    res.SetBody("{}");
    return true;
  };
  auto bad = [&](std::string_view why) {
    res.SetText(400, why);
    return true;
  };
  nlohmann::json body;
  if (req.method == "POST") {
    try {
      body = nlohmann::json::parse(req.body.empty() ? std::string("{}") : req.body);
    } catch (const nlohmann::json::exception&) {
      return bad("the body is not valid JSON");
    }
    if (!body.is_object()) return bad("the body must be a JSON object");
  }
  if (req.path == "/_test/quit" && req.method == "POST") {
    ok();
    // Answer first: quitting stops the server this request runs on.
    std::thread([this] { Quit(); }).detach();
    return true;
  }
  if (req.path == "/_test/dialog" && req.method == "POST") {
    // A missing "answers" decodes from null to an empty list. Each inner list is the answer to one
    // later dialog, in order.
    auto answers = DecodeArg<std::vector<std::vector<std::string>>>(body.value("answers", nlohmann::json()));
    if (!answers) return bad(answers.error().Message());
    script_->QueueAnswers(std::move(*answers));
    return ok();
  }
  if (req.path == "/_test/dialogs" && req.method == "GET") {
    json::Writer w;
    // Every dialog asked so far, answered or not, as {kind, title, startDir}.
    w.Array(script_->Asked(), [](json::Writer& w, const TestScript::AskedDialog& d) {
      w.BeginObject();
      w.Field("kind", DialogKindName(d.kind));
      w.Field("title", d.options.title);
      w.Field("startDir", d.options.start_dir);
      w.EndObject();
    });
    res.status = 200;
    res.SetHeader("Content-Type", "application/json");
    res.SetBody(w.Take());
    return true;
  }
  if (req.path == "/_test/clipboard" && req.method == "GET") {
    json::Writer w;
    w.BeginObject();
    w.Field("text", script_->Clipboard());
    w.EndObject();
    res.status = 200;
    res.SetHeader("Content-Type", "application/json");
    res.SetBody(w.Take());
    return true;
  }
  if (req.path == "/_test/drop" && req.method == "POST") {
    // A missing "files" or "attributes" decodes from null to an empty list or map, and only a
    // value of the wrong type gives a 400.
    auto files = DecodeArg<std::vector<std::string>>(body.value("files", nlohmann::json()));
    if (!files) return bad("files: " + files.error().Message());
    auto attrs = DecodeArg<std::map<std::string, std::string>>(body.value("attributes", nlohmann::json()));
    if (!attrs) return bad("attributes: " + attrs.error().Message());
    DeliverDrop(FileDrop{std::move(*files), std::move(*attrs)});
    return ok();
  }
  return false;
}

}  // namespace mt::platform::shell
