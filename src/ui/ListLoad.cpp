/*
 * Maps each kind of answer to the LoadState call that ends the load.
 */
#include "ui/ListLoad.h"

namespace tarvex {

void LoadShown::applyTo(LoadState& state) const
{
    switch (kind_) {
    case Rows:
        state.finish(count_);
        break;
    case Content:
        state.finish();
        break;
    case Nothing:
        state.fail();
        break;
    }
}

} // namespace tarvex
