/*
 * Builds the JavaScript text the shell hands to the page. It makes three pieces: a runtime that
 * installs window.mtShell once and keeps file drags from navigating the page, a query that reads
 * back a drop target's data-* attributes as JSON, and a script that raises the drag-out-ended page
 * event.
 */
#include "platform/shell/page_runtime.h"

#include "base/textfmt.h"

namespace mt::platform::shell {

std::string PageRuntimeScript(Mode mode) {
  // The early return on an existing window.mtShell makes a second injection do nothing, so the
  // dragover and drop listeners are never added twice. The script passes through Sprintf, so "%s"
  // must stay its only percent sign.
  static constexpr std::string_view kScript = R"JS((function () {
  if (window.mtShell) return;
  var prefix = "mt:";
  function dataAttributes(el) {
    var out = {};
    if (!el) return out;
    for (var i = 0; i < el.attributes.length; i++) {
      var a = el.attributes[i];
      if (a.name.indexOf("data-") === 0) out[a.name] = a.value;
    }
    return out;
  }
  function hasFiles(e) {
    var t = e.dataTransfer && e.dataTransfer.types;
    return !!t && Array.prototype.indexOf.call(t, "Files") >= 0;
  }
  window.mtShell = {
    mode: "%s",
    eventPrefix: prefix,
    flags: { enableFileDrop: true },
    dropTargetAt: function (x, y) {
      var el = document.elementFromPoint(x, y);
      return dataAttributes(el ? el.closest("[data-file-drop-target]") : null);
    },
    raise: function (name, detail) {
      window.dispatchEvent(new CustomEvent(prefix + name, { detail: detail }));
    }
  };
  // Dropped files are read by the window itself; the page must never
  // navigate to one.
  window.addEventListener("dragover", function (e) { if (hasFiles(e)) e.preventDefault(); });
  window.addEventListener("drop", function (e) { if (hasFiles(e)) e.preventDefault(); });
})();
)JS";
  // kWindow fills mode with "window"; every other mode gives "browser".
  return Sprintf(kScript, mode == Mode::kWindow ? "window" : "browser");
}

std::string DropTargetQuery(double x, double y) {
  // The guard on window.mtShell makes a page without the runtime answer "{}" instead of throwing.
  // A point with no marked ancestor also gives "{}".
  return Sprintf("JSON.stringify(window.mtShell ? window.mtShell.dropTargetAt(%v, %v) : {})", x, y);
}

std::string DragOutEndedScript(bool performed) {
  // The && makes this a no-op on a page without the runtime. The event reaches listeners as
  // "mt:file-drag-out-ended".
  return Sprintf("window.mtShell && window.mtShell.raise(\"file-drag-out-ended\", {performed: %v});", performed);
}

}  // namespace mt::platform::shell
