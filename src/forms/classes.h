// Objects, components and their ownership: the owner deletes what it owns.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// Every event handler gets the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A component lives as long as its owner: the owner deletes its components, last created
// first, when it goes. Deleting a component earlier takes it out of its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_.at(static_cast<size_t>(index)); }

 protected:
  // Deletes the owned components now, last created first.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  TComponent* owner_;
  std::wstring name_;
  std::vector<TComponent*> components_;
};

}  // namespace vcl
