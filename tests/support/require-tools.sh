# Sourced by the shell tests. require_tools TOOL...: a test that cannot run without one of the
# tools ends as skipped, exit code 77 (registered with SKIP_RETURN_CODE 77), and says which tool
# is missing. The C++ tests skip with the same words (RequireTools.h).
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed (script/bootstrap --test installs it)"
            exit 77
        fi
    done
}
