// A decoded picture of the drawing layer. Window records share their pictures; the last holder
// releases one.
#pragma once

#include <memory>

namespace Vexel {

class Image;
using ImagePtr = std::shared_ptr<Image>;

} // namespace Vexel
