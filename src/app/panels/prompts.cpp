#include "app/panels/prompts.h"

#include "app/panels/widgets.h"

namespace qb {

void update_prompt_panel(const App&, PromptRequests&) { bar_placeholder(); }

void install_prompt_panel(const App&, PromptRequests&) { bar_placeholder(); }

}  // namespace qb
