#include "story/story.h"

namespace laama {

void story_show() {}

}  // namespace laama
