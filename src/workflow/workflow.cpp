// The workflow as the window meets it: the state its parts share.

#include "workflow/workflow.h"

Workflow::Workflow(const QString& workRoot, const QString& picturesFolder,
                   const NumberFormat& format, MessageSink& sink, Launcher& launcher,
                   ProgressSink* progress)
    : fmt_(format),
      survey_(workRoot, format, sink, launcher, progress),
      nav_(s_, survey_, launcher),
      panel_(s_, survey_.paths(), fmt_),
      commands_(s_, survey_, nav_, progress) {
    s_.aPath = picturesFolder;
}

Shown Workflow::edit(const std::function<void()>& show) {
    commands_.edit(show);
    return shown();
}
