/*
 * Keeps an object's own properties in an insertion-ordered vector, with a hash index from
 * normalised key to vector position. Erasing drops the index entry but only marks the vector slot,
 * so the other positions stay valid. The slots are reclaimed later, when put compacts the vector
 * and rebuilds the index.
 */
#include "avm1/object.h"

namespace avm1 {

Property* Object::find(const std::string& key) {
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : &properties_[found->second];
}

// The returned reference, like a pointer from find, holds only until a later put adds a key,
// because the vector may then reallocate or be compacted.
Property& Object::put(const std::string& key, const std::string& name, Value value, std::uint16_t flags) {
  if (Property* existing = find(key)) {
    // A replaced property keeps its place in the enumeration order and the name it was first
    // written with.
    existing->value = std::move(value);
    existing->getter = existing->setter = nullptr;
    existing->flags = flags;
    return *existing;
  }
  // Reuse the storage of deleted entries once they pile up.
  if (properties_.size() > 16 && properties_.size() > 2 * index_.size()) {
    std::vector<Property> live;
    live.reserve(index_.size() + 1);
    for (auto& property : properties_)
      if (!property.deleted) live.push_back(std::move(property));
    properties_ = std::move(live);
    index_.clear();
    for (std::uint32_t i = 0; i < properties_.size(); ++i) index_.emplace(properties_[i].key, i);
  }
  index_.emplace(key, static_cast<std::uint32_t>(properties_.size()));
  Property property;
  property.key = key;
  property.name = name;
  property.value = std::move(value);
  property.flags = flags;
  properties_.push_back(std::move(property));
  return properties_.back();
}

bool Object::erase(const std::string& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return false;
  properties_[found->second].deleted = true;
  properties_[found->second].value = Value();
  index_.erase(found);
  return true;
}

std::vector<std::string> Object::ownNames(bool enumerableOnly) const {
  std::vector<std::string> names;
  for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
    if (it->deleted) continue;
    if (enumerableOnly && (it->flags & DontEnum)) continue;
    names.push_back(it->name);
  }
  return names;
}

}  // namespace avm1
