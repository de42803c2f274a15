#include "window/help/help_documents.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"

namespace {

void installDocument(const QString& resource, const QString& target) {
    // Anything already under that name is the operator's: an edited manual, say.
    if (QFileInfo::exists(target)) return;
    QFile document(resource);
    if (!document.open(QIODevice::ReadOnly))
        throw KemdraError(
            QStringLiteral("The help document %1 is missing from this build of the program")
                .arg(QFileInfo(resource).fileName()));
    const QByteArray bytes = document.readAll();
    // Written whole under a temporary name first: a failure leaves no broken document
    // that would then never be replaced.
    durable::writeAll(target, std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

void installHelpDocuments(const WorkPaths& paths) {
    folders::create(paths.project());
    installDocument(QStringLiteral(":/help/Description.odt"), paths.description());
    installDocument(QStringLiteral(":/help/About.odt"), paths.about());
}
