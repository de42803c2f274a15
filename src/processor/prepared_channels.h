#pragma once

#include <string>

// The 36 prepared channel files as SaveFile writes a block to each: the
// processor holds them while a preparation pass keeps them open (positions/
// PreparedFiles), and SaveFile outside a pass opens them for its one block.
class PreparedChannels {
  public:
    virtual ~PreparedChannels() = default;
    // Where the next block of channel index goes; opens the file when it is
    // not open yet, and throws naming it when it cannot be.
    virtual std::string& block(int index) = 0;
    // The block of channel index is complete in block(index).
    virtual void written(int index) = 0;
};
