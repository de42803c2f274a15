// The workflow as the window and kemdra-batch meet it: the state its parts
// share, and the one wording of a failure for the operator.

#include "workflow/workflow.h"

#include <new>

QString operatorMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const KemdraError& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("There was not enough memory to finish the command.");
    } catch (const std::exception& e) {
        return QStringLiteral("The command stopped on an unexpected failure: %1")
            .arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("The command stopped on an unexpected failure.");
    }
}

Workflow::Workflow(const QString& workRoot, const QString& picturesFolder,
                   const NumberFormat& format, MessageSink& sink, Launcher& launcher,
                   ProgressSink* progress)
    : fmt_(format),
      proc_(workRoot, format, sink, launcher, progress),
      nav_(s_, proc_, launcher),
      panel_(s_, proc_.paths(), fmt_),
      commands_(s_, proc_, nav_, progress) {
    s_.aPath = picturesFolder;
}

Shown Workflow::edit(const std::function<void()>& show) {
    commands_.edit(show);
    return shown();
}
