#include "SettingsFixture.h"

namespace kavro::test {
namespace {

class DamagedFileTest : public SettingsFixture {};

}  // namespace
}  // namespace kavro::test
