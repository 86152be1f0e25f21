/*
 * Keeps the link between owner and component true from both ends, whichever of the two is deleted
 * first.
 */
#include "forms/classes.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // Cleared first, so that the destructor does not call back into RemoveComponent; the loop
    // rereads the list in case it deletes siblings.
    last->owner_ = nullptr;
    delete last;
  }
}

void TComponent::InsertComponent(TComponent* component) { components_.push_back(component); }

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
}

}  // namespace vcl
