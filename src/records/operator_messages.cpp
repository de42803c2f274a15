// The shared operator messages, in their one wording.

#include "records/operator_messages.h"

#include "fs/kemdra_error.h"

namespace messages {

// Only builds the text: it neither looks for the folder nor throws, so the caller must have found
// it missing.
QString missingProjectFolder(const QString& folder, std::int32_t project) {
    return QStringLiteral(
               "The project folder %1 does not exist: put the position files 0.txt, 1.txt, ... "
               "of project %2 there")
        .arg(displayPath(folder))
        .arg(project);
}

// Fixed wording without placeholders; whether the pictures are complete is for the caller to
// establish.
QString nothingToMerge() {
    return QStringLiteral(
        "Nothing to merge: the channel pictures of this run are not complete. Run \"Generate "
        "apart\" and let it finish, then \"Edit\" and \"Merge\".");
}

}  // namespace messages
