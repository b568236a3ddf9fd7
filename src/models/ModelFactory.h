// Model detection and creation: which controller family a version reply
// names, and the one place that knows the model classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "models/VantikTypes.h"

namespace ortax {

class Tst_ger;

// The model factory: the class named by a detection rule, or null when that
// family is not built yet. `family` is the class name of the rule;
// `interfaceType` is the connection's (IfaceTypes.h): a model that talks
// differently over Ethernet learns it here.
std::unique_ptr<Tst_ger> CreateControllerModel(const std::string& family, TVantikControl* owner,
                                               int32_t interfaceType = 0);

// Outcome of the model detection of one version reply (pure, for tests).
struct TModelChoice {
  std::string Family;  // model class name
  int32_t AxisCount = 0;
  int32_t ControllerType = 0;
  int32_t TvrAxisCount = -1;  // -1: leave the model's default
};
TModelChoice ChooseModel(int32_t interfaceType, const std::string& version, bool newCommandSet,
                         const std::string& detail);

}  // namespace ortax
