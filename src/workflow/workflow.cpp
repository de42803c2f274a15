// The workflow as the window meets it: the state its parts share.

#include "workflow/workflow.h"

#include <QDir>
#include <QFileInfo>

#include "records/channel_codes.h"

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

std::unique_ptr<PictureReadOut> Workflow::readOut(const QString& entry) const {
    if (!s_.flin || !s_.flist || entry.isEmpty()) return nullptr;
    const QString folder = QDir::cleanPath(s_.aPath);
    if (s_.tracedWith && folder == QDir::cleanPath(paths().picture())) {
        for (std::size_t i = 0; i < Namearr.size(); ++i) {
            if (entry != QLatin1String(Namearr[i]) + QStringLiteral(".bmp")) continue;
            // All in one, each picture holds its own channel and every one before it.
            std::vector<int> channels;
            for (std::size_t k = s_.tracedWith->settings[Slot::AllInOne] != 0 ? 0 : i; k <= i; ++k)
                channels.push_back(int(k));
            return std::make_unique<PictureReadOut>(paths(), fmt_, *s_.tracedWith,
                                                    std::move(channels), int(i));
        }
        return nullptr;
    }
    if (s_.mergedWith && folder == QDir::cleanPath(paths().merge()) &&
        QDir(s_.aPath).filePath(entry) ==
            QDir(s_.aPath).filePath(QFileInfo(paths().mergedPicture(s_.prcat)).fileName())) {
        std::vector<int> channels;
        for (std::size_t i = 0; i < s_.mergedWith->channels.size(); ++i)
            if (s_.mergedWith->channels[i] != 0) channels.push_back(int(i));
        if (channels.empty()) return nullptr;
        const int track = channels.front();
        return std::make_unique<PictureReadOut>(paths(), fmt_, *s_.mergedWith, std::move(channels),
                                                track);
    }
    return nullptr;
}
