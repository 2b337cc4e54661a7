#pragma once

#include <QString>

namespace app_loader {

// Where the App library is: beside the executable (an installed copy), else
// in the build tree's app folder one level up. Empty when neither has it.
QString findAppLibrary();

}  // namespace app_loader
