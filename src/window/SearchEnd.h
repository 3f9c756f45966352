#pragma once

namespace kavro {

// How the window's search of the index ended, as the index's owner tells the search panel.
enum class SearchEnd {
    Shown,  // a folder opened at once, or the folders listed
    NothingFound,
    TooMany,         // the scan stopped at its hit limit
    Terminated,      // the index could not be opened and the user did not want it built
    RefusedRebuild,  // a damaged index the user did not want rebuilt
};

}  // namespace kavro
