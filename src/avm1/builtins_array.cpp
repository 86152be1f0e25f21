// Array: construction, the list methods, join, and the sorts with their option flags.
#include <algorithm>
#include <cmath>
#include <functional>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// Bits that scripts add together: 18 is Numeric with Descending.
enum SortOption { CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16 };

// 4194304 elements. The constructor ignores a longer length, while push, unshift, splice and
// concat abort the script.
constexpr std::size_t kMaxLength = 1u << 22;

// Null when `this` is no array. The methods test for it first, since they work directly on
// `elements`.
Object* self(const CallInfo& c) {
  Object* object = c.thisValue.object();
  return object && object->kind == ObjectKind::Array ? object : nullptr;
}

// Clamps a relative index (negative counts from the end) into [0, length].
std::size_t relativeIndex(double index, std::size_t length) {
  // With length 5, -2 gives 3, -9 gives 0 and 7 gives 5. NaN has to leave first and the clamping
  // stays in double, because converting NaN or an out-of-range double to an integer is undefined.
  if (std::isnan(index)) return 0;
  index = std::trunc(index);
  if (index < 0) index = std::max(0.0, static_cast<double>(length) + index);
  return static_cast<std::size_t>(std::min(index, static_cast<double>(length)));
}

std::string join(Machine& m, Object* array, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < array->elements.size(); ++i) {
    if (i) text += separator;
    const Value& element = array->elements[i];
    // Holes and undefined print as "undefined" from version 7 on, empty before.
    text += m.toString(element);
    // Checked after each element, so that a long join is caught while it grows and not only once
    // it is complete.
    m.checkText(text.size());
  }
  return text;
}

// Stable merge sort that tolerates inconsistent comparators (scripts provide them).
void mergeSort(std::vector<std::size_t>& order, const std::function<int(std::size_t, std::size_t)>& compare) {
  std::vector<std::size_t> buffer(order.size());
  // Merges neighbouring runs of width 1, 2, 4 and so on. With 5 elements the last pass merges the
  // first four with the fifth. A leftover run without a partner has middle equal to right and is
  // copied as it is, so each pass fills the whole buffer before the swap.
  for (std::size_t width = 1; width < order.size(); width *= 2) {
    for (std::size_t left = 0; left < order.size(); left += 2 * width) {
      std::size_t middle = std::min(left + width, order.size());
      std::size_t right = std::min(left + 2 * width, order.size());
      // The right element goes first only when it compares strictly less, so equal elements keep
      // their order. The bounds depend on the indices alone: a comparator that contradicts itself
      // can give an odd order, but cannot lose an element or run outside the list, as it could
      // with std::sort.
      std::size_t i = left, j = middle, k = left;
      while (i < middle && j < right) buffer[k++] = compare(order[j], order[i]) < 0 ? order[j++] : order[i++];
      while (i < middle) buffer[k++] = order[i++];
      while (j < right) buffer[k++] = order[j++];
    }
    order.swap(buffer);
  }
}

std::string lower(const std::string& text) {
  // Mapped by code point, since a letter outside ASCII takes several bytes in UTF-8.
  auto points = codePoints(text);
  for (auto& code : points) code = caseMap(code, false);
  return fromCodePoints(points, 0, points.size());
}

int compareValues(Machine& m, const Value& a, const Value& b, int options) {
  int result;
  // A numeric sort compares numbers as numbers and anything else as text.
  if ((options & Numeric) && a.isNumber() && b.isNumber()) {
    // NaN sorts after every number, Infinity included.
    double x = m.toNumber(a), y = m.toNumber(b);
    // NaN against 3 gives 1, 3 against NaN gives -1, and two NaNs are equal. Plain < and > would
    // call NaN equal to every number, which is no consistent order.
    if (std::isnan(x) || std::isnan(y)) result = std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
    else result = x < y ? -1 : x > y ? 1 : 0;
  } else {
    // Text order puts 10 before 9. Under Numeric this branch also takes a number paired with a
    // string, so such a pair is compared as text.
    std::string x = m.toString(a), y = m.toString(b);
    if (options & CaseInsensitive) {
      x = lower(x);
      y = lower(y);
    }
    result = x < y ? -1 : x > y ? 1 : 0;
  }
  return result;
}

// A field's stored value, through the prototype chain; sorting calls no getters.
Value storedField(Machine& m, Object* object, const std::string& field) {
  std::string key = m.key(field);
  // The hop limit ends the walk on a prototype chain that loops back on itself.
  int hops = 0;
  for (Object* current = object; current && hops < 256; current = current->prototype, ++hops) {
    // The nearest property decides even when it is an accessor: its key is then undefined, and a
    // stored value further up the chain is not looked for.
    if (Property* property = current->find(key)) return property->getter ? Value() : property->value;
  }
  return m.getMember(Value(object), field);
}

// Sorts `array` by compare; applies UniqueSort / ReturnIndexedArray.
Value finishSort(Machine& m, Object* array, int options, const std::function<int(std::size_t, std::size_t)>& compare) {
  // Sorts positions rather than values, so compare gets indices into the unsorted list and the
  // array is not written until the order is final.
  std::vector<std::size_t> order(array->elements.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool duplicate = false;
  mergeSort(order, [&](std::size_t a, std::size_t b) {
    int result = compare(a, b);
    // Under a consistent comparator equal elements end up as neighbours, and a merge sort cannot
    // settle the order of neighbours without comparing them directly, so a duplicate is noticed
    // here.
    if (result == 0 && a != b) duplicate = true;
    return result;
  });
  // The answer is the number 0 instead of an array, given before the elements are touched.
  if ((options & UniqueSort) && duplicate) return Value(0);
  // Descending is the ascending order reversed, equal elements included.
  if (options & Descending) std::reverse(order.begin(), order.end());
  // For 30, 10, 20 sorted with Numeric this gives 1, 2, 0: the old position of each element in
  // sorted order.
  if (options & ReturnIndexedArray) {
    std::vector<Value> indices;
    for (std::size_t index : order) indices.emplace_back(static_cast<double>(index));
    return Value(m.newArray(std::move(indices)));
  }
  std::vector<Value> sorted;
  sorted.reserve(order.size());
  for (std::size_t index : order) sorted.push_back(array->elements[index]);
  array->elements = std::move(sorted);
  return Value(array);
}

}  // namespace

void installArrayBuiltins(Machine& m) {
  m.arrayPrototype_ = m.newObject();
  Object* array = defineClass(m, "Array", m.arrayPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    // With `new` the object already exists and becomes an array through its kind, which is what
    // self() tests; a plain call makes a fresh one.
    Object* result = c.construct ? c.thisValue.object() : m.newArray();
    result->kind = ObjectKind::Array;
    // A single number is a length, not an element: Array(3) has three undefined elements. A
    // negative, fractional, NaN or too large number leaves the array empty, while Array("3") holds
    // one string.
    if (c.arguments.size() == 1 && c.arguments[0].isNumber()) {
      double length = c.arguments[0].number();
      if (length >= 0 && length <= kMaxLength && length == std::trunc(length))
        result->elements.resize(static_cast<std::size_t>(length));
    } else {
      result->elements.assign(c.arguments.begin(), c.arguments.end());
    }
    return Value(result);
  });
  const std::pair<const char*, int> options[] = {{"CASEINSENSITIVE", CaseInsensitive}, {"DESCENDING", Descending},
                                                 {"UNIQUESORT", UniqueSort}, {"RETURNINDEXEDARRAY", ReturnIndexedArray},
                                                 {"NUMERIC", Numeric}};
  for (auto [name, value] : options) m.define(array, name, Value(value), DontEnum | DontDelete | ReadOnly);

  Object* p = m.arrayPrototype_;
  m.defineMethod(p, "push", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    // Tested before anything is inserted, so a refused push leaves the array as it was.
    if (a->elements.size() + c.arguments.size() > kMaxLength) throw ScriptAbort{"array too long"};
    m.charge(c.arguments.size());
    a->elements.insert(a->elements.end(), c.arguments.begin(), c.arguments.end());
    return Value(static_cast<double>(a->elements.size()));
  });
  m.defineMethod(p, "pop", [](Machine&, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a || a->elements.empty()) return Value();
    Value last = a->elements.back();
    a->elements.pop_back();
    return last;
  });
  m.defineMethod(p, "shift", [](Machine&, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a || a->elements.empty()) return Value();
    Value first = a->elements.front();
    a->elements.erase(a->elements.begin());
    return first;
  });
  m.defineMethod(p, "unshift", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    if (a->elements.size() + c.arguments.size() > kMaxLength) throw ScriptAbort{"array too long"};
    m.charge(c.arguments.size());
    // The arguments go in as a block and keep their order: unshift(1, 2) on [3] gives [1, 2, 3].
    a->elements.insert(a->elements.begin(), c.arguments.begin(), c.arguments.end());
    return Value(static_cast<double>(a->elements.size()));
  });
  m.defineMethod(p, "splice", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a || c.arguments.empty()) return Value();
    std::size_t length = a->elements.size();
    std::size_t start = relativeIndex(m.toNumber(c.argument(0)), length);
    // Without a second argument everything from start on is removed.
    std::size_t count = length - start;
    if (c.arguments.size() > 1) {
      double wanted = m.toNumber(c.argument(1));
      // Limited to what follows start while still a double, so the conversion stays in range. With
      // length 5, splice(-2, 9) gives start 3 and count 2.
      count = std::isnan(wanted) || wanted < 0 ? 0 : static_cast<std::size_t>(std::min(wanted, static_cast<double>(count)));
    }
    std::vector<Value> removed(a->elements.begin() + static_cast<std::ptrdiff_t>(start),
                               a->elements.begin() + static_cast<std::ptrdiff_t>(start + count));
    a->elements.erase(a->elements.begin() + static_cast<std::ptrdiff_t>(start),
                      a->elements.begin() + static_cast<std::ptrdiff_t>(start + count));
    if (c.arguments.size() > 2) {
      if (a->elements.size() + c.arguments.size() > kMaxLength) throw ScriptAbort{"array too long"};
      m.charge(c.arguments.size());
      // After the erase, start is the place where the gap closed. The iterator is computed again
      // because erase invalidates the earlier ones.
      a->elements.insert(a->elements.begin() + static_cast<std::ptrdiff_t>(start), c.arguments.begin() + 2, c.arguments.end());
    }
    return Value(m.newArray(std::move(removed)));
  });
  m.defineMethod(p, "slice", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    std::size_t length = a->elements.size();
    std::size_t start = relativeIndex(argumentNumber(m, c, 0, 0), length);
    std::size_t end = relativeIndex(argumentNumber(m, c, 1, static_cast<double>(length)), length);
    std::vector<Value> part;
    // For five elements slice(-3, -1) gives start 2 and end 4, so two elements. Crossed bounds
    // leave the part empty, since an iterator range must not run backwards.
    if (start < end) part.assign(a->elements.begin() + static_cast<std::ptrdiff_t>(start), a->elements.begin() + static_cast<std::ptrdiff_t>(end));
    return Value(m.newArray(std::move(part)));
  });
  m.defineMethod(p, "join", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    return Value(join(m, a, c.argument(0).isUndefined() ? std::string(",") : m.toString(c.argument(0))));
  });
  m.defineMethod(p, "toString", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    return a ? Value(join(m, a, ",")) : Value("[object Object]");
  });
  m.defineMethod(p, "concat", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    // Works on a copy, so `this` stays unchanged; a `this` that is no array contributes nothing.
    std::vector<Value> result = a ? a->elements : std::vector<Value>{};
    for (const Value& argument : c.arguments) {
      // Opens one level only: [1].concat([2, [3]], 4) gives [1, 2, [3], 4].
      if (Object* other = argument.object(); other && other->kind == ObjectKind::Array)
        result.insert(result.end(), other->elements.begin(), other->elements.end());
      else
        result.push_back(argument);
      if (result.size() > kMaxLength) throw ScriptAbort{"array too long"};
    }
    m.charge(result.size());
    return Value(m.newArray(std::move(result)));
  });
  m.defineMethod(p, "reverse", [](Machine&, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    std::reverse(a->elements.begin(), a->elements.end());
    return Value(a);
  });
  m.defineMethod(p, "sort", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a) return Value();
    // sort(compare[, options]) or sort(options); a second number overrides the first,
    // and an object that cannot be called leaves the order as it is. Anything else
    // sorts nothing.
    Value comparator;
    // sort() without arguments keeps 0 here and an undefined comparator, which means ascending
    // text order.
    int options = 0;
    const Value& first = c.argument(0);
    if (first.isObject()) {
      comparator = first;
      options = argumentInteger(m, c, 1, 0);
    } else if (first.isNumber()) {
      // The second number replaces the first and is not combined with it: sort(16, 2) is a
      // descending text sort.
      options = c.argument(1).isUndefined() ? argumentInteger(m, c, 0, 0) : argumentInteger(m, c, 1, 0);
    } else if (!c.arguments.empty()) {
      return Value();
    }
    std::vector<Value> elements = a->elements;  // the comparator may change the array
    return finishSort(m, a, options, [&](std::size_t x, std::size_t y) {
      // With a comparator the Numeric and CaseInsensitive bits have no effect, as only
      // compareValues reads them; finishSort still applies the others.
      if (comparator.isObject()) {
        // Zero for every pair leaves the stable sort's order alone, but it also counts as a
        // duplicate for UniqueSort, and Descending still reverses the list.
        if (comparator.object()->kind != ObjectKind::Function) return 0;
        Value pair[2] = {elements[x], elements[y]};
        double result = m.toNumber(m.call(comparator, Value(), pair));
        // Reduced to a sign and not cast to int, so that -0.5 still means less; NaN counts as
        // equal.
        return result < 0 ? -1 : result > 0 ? 1 : 0;
      }
      return compareValues(m, elements[x], elements[y], options);
    });
  });
  m.defineMethod(p, "sortOn", [](Machine& m, const CallInfo& c) -> Value {
    Object* a = self(c);
    if (!a || c.arguments.empty()) return Value();
    std::vector<std::string> fields;
    if (Object* list = c.argument(0).object(); list && list->kind == ObjectKind::Array) {
      for (const Value& field : list->elements) fields.push_back(m.toString(field));
    } else {
      fields.push_back(m.toString(c.argument(0)));
    }
    // One option number for all fields, or a list with one per field (any other
    // length counts as no options); the list's first entry decides the whole sort's
    // unique and indexed behaviour.
    std::vector<int> fieldOptions(fields.size(), 0);
    int options = 0;
    if (Object* list = c.argument(1).object(); list && list->kind == ObjectKind::Array) {
      // On a length mismatch both the per-field options and the overall ones stay 0.
      if (list->elements.size() == fields.size()) {
        for (std::size_t f = 0; f < fields.size(); ++f) fieldOptions[f] = toInt32(m.toNumber(list->elements[f]));
        if (!fieldOptions.empty()) options = fieldOptions[0];
      }
    } else {
      options = argumentInteger(m, c, 1, 0);
      std::fill(fieldOptions.begin(), fieldOptions.end(), options);
    }
    // A unique sort on fields answers with the order, leaving the array as it is.
    if (options & UniqueSort) options |= ReturnIndexedArray;
    // Elements that are not objects are their own keys.
    std::vector<std::vector<Value>> keys(a->elements.size());
    // One row per element with one key per field, looked up once here, so the comparisons below do
    // no property lookups.
    for (std::size_t i = 0; i < a->elements.size(); ++i)
      for (const std::string& field : fields)
        keys[i].push_back(a->elements[i].isObject() ? storedField(m, a->elements[i].object(), field) : a->elements[i]);
    return finishSort(m, a, options, [&](std::size_t x, std::size_t y) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        // A field's own descending flag reverses that field alone.
        int result = compareValues(m, keys[x][f], keys[y][f], fieldOptions[f]);
        // finishSort reverses the whole order when the overall options, taken from the first
        // field, are descending. A later field whose flag differs is negated to make up for that.
        // With flags 2 and 0 the second field is negated here and reversed later, so it ends
        // ascending; with 0 and 2 it is only negated and ends descending; with 2 and 2 the final
        // reversal serves both.
        if (f > 0 && ((fieldOptions[f] ^ options) & Descending)) result = -result;
        if (result != 0) return result;
      }
      // Elements equal in all fields keep their order, and count as duplicates for UniqueSort.
      return 0;
    });
  });
}

}  // namespace avm1
