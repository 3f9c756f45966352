# Sourced by the shell tests. require_tools TOOL...: a test that cannot run without one of the
# tools fails and says which tool is missing. script/bootstrap --test installs every one, so a
# missing tool is a fault of the machine, never a pass. The C++ tests fail with the same words
# (RequireTools.h).
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "failed: $tool is not installed (script/bootstrap --test installs it)"
            exit 1
        fi
    done
}
