// The forms whose windows live, for what concerns them all (the loops over
// them are QtForm's own: Form.h).
#pragma once
#include <vector>

namespace qtbackend {

class QtForm;

namespace registry {
void Add(QtForm* form);
void Remove(QtForm* form);
bool Exists(const QtForm* form);
const std::vector<QtForm*>& All();
}  // namespace registry

}  // namespace qtbackend
