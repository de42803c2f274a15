#pragma once

// What the picture command keeps of the pixels each channel's blocks set, for
// the merge after it (pictures/ LayerCache): the processor holds it from one
// command to the next and never looks inside, so that its shape stays the
// drawing's own.
class KeptLayers {
  public:
    virtual ~KeptLayers() = default;
};
