#include "pictures/ordered_saves.h"

#include <stdexcept>
#include <utility>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "pictures/drawing_surface.h"

OrderedSaves::~OrderedSaves() {
    if (pending_.valid()) pending_.wait();
}

void OrderedSaves::start(const QImage& picture, QString path, bool removeFirst,
                         durable::Flush flush) {
    Encoded encoded;
    encoded.encoded = DrawingSurface::encodeImage(picture, path, encoded.bytes, encoded.problem);
    start(std::move(encoded), std::move(path), removeFirst, flush);
}

void OrderedSaves::start(Encoded picture, QString path, bool removeFirst, durable::Flush flush) {
    // A second save before the first one's outcome was taken would wait for
    // the first and drop its failure: the failed picture would pass as saved.
    if (pending_.valid())
        throw std::logic_error("OrderedSaves::start before finish() of the save under way");
    pending_ = std::async(std::launch::async, [picture = std::move(picture), path = std::move(path),
                                               removeFirst, flush] {
        Outcome outcome;
        if (removeFirst) durable::removeFile(path, flush);
        if (!picture.encoded) {
            outcome.saved = false;
            outcome.problem = picture.problem;
            return outcome;
        }
        outcome.saved = DrawingSurface::writeEncoded(picture.bytes, path, outcome.problem, flush);
        return outcome;
    });
}

bool OrderedSaves::finish(QString& message) {
    if (!pending_.valid()) return true;
    Outcome outcome = pending_.get();  // rethrows what the save threw
    if (!outcome.saved) message = std::move(outcome.problem);
    return outcome.saved;
}
