#include "support/seeded_backend.h"
#include "support/seeded_util.h"

namespace fake {

void installClientsRoutes(SeededBackend &backend) {
    Q_UNUSED(backend);
}

}  // namespace fake
