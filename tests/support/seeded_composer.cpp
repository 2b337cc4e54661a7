#include "support/seeded_backend.h"
#include "support/seeded_util.h"

namespace fake {

void installComposerRoutes(SeededBackend &backend) {
    Q_UNUSED(backend);

    // ---- Composer screen: seeded data ----
    // A client that has no connected accounts yet (and an empty media
    // library), as a new customer looks before anyone has connected one.
    backend.clientRecords().push_back(json{{"id", "c8"},
                                           {"name", "Fieldnote Press"},
                                           {"color", "#4A6D8C"},
                                           {"timezone", "Pacific/Auckland"},
                                           {"posting_times", json::array({"10:00", "15:30"})},
                                           {"avatar_url", nullptr},
                                           {"notes", "Signed last week; accounts to follow."},
                                           {"archived", false}});
    // ---- end of the composer screen's block ----
}

}  // namespace fake
