#pragma once

// The two modules a window runs, one per button.

namespace morvane {

enum class Module { bred, obr };

}  // namespace morvane
