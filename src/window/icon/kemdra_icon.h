#pragma once

#include <QIcon>

// The program's icon (echo traces under a survey track) in every size rendered
// from desktop/kemdra.svg, for the window's title bar and task switcher.
QIcon kemdraIcon();
