// Math (with the machine's own random generator) and Date (from the host's clock).
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// Fills in Math and Date. A Math function is made by number from one switch, while a Date object
// holds its state as one number, the UTC milliseconds since 1970-01-01, with NaN marking an
// invalid date. Getters break that number into calendar fields with split; field setters do the
// same, overwrite some fields and put them back together with join. Local variants add the host's
// time zone offset before splitting and subtract it after joining, so the stored number stays in
// UTC.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- calendar arithmetic on day numbers counted from 1970-01-01

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {  // month 1..12
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  year -= month <= 2;
  // Integer division rounds toward zero, so a negative year is shifted by 399 first to round down:
  // year -1 falls in era -1 as its year 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from
  // 0000-03-01. That date gives era 4 and day 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The inverse of daysFromCivil, going through the same March-based eras; the results come back in
// the reference parameters, with month in 1..12.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this gives
  // 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it would be 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

constexpr double kDay = 86400000.0;
constexpr double kMaxTime = 8.64e15;

// Fields: year, month (0..11), date, hours, minutes, seconds, milliseconds; plus weekday.
struct Fields {
  double value[7];
  double weekday;
};

// The time must be finite, since the day number is cast to an integer; callers test for NaN
// beforehand.
Fields split(double time) {
  Fields f{};
  // Rounding down keeps the time within the day positive before 1970: -1 ms becomes day -1 with
  // 86399999 ms, which is 23:59:59.999 on 31 December 1969.
  double days = std::floor(time / kDay);
  double within = time - days * kDay;
  std::int64_t year;
  unsigned month, day;
  civilFromDays(static_cast<std::int64_t>(days), year, month, day);
  f.value[0] = static_cast<double>(year);
  f.value[1] = month - 1;
  f.value[2] = day;
  f.value[3] = std::floor(within / 3600000);
  f.value[4] = std::floor(std::fmod(within, 3600000) / 60000);
  f.value[5] = std::floor(std::fmod(within, 60000) / 1000);
  f.value[6] = std::fmod(within, 1000);
  // Day 0 was a Thursday, weekday 4. The remainder can be negative for earlier days: day -5 gives
  // -1, corrected to 6, a Saturday.
  double weekday = std::fmod(days + 4, 7);
  f.weekday = weekday < 0 ? weekday + 7 : weekday;
  return f;
}

// Accepts fields outside their usual ranges and carries the excess over, which is what lets
// scripts do date arithmetic. One field that is not finite makes the whole result NaN.
double join(const double v[7]) {
  for (int i = 0; i < 7; ++i)
    if (!std::isfinite(v[i])) return kNaN;
  // Whole years are moved out of the month: month 14 of 2020 becomes month 2 (March) of 2021, and
  // month -1 becomes December of 2019.
  double year = std::trunc(v[0]) + std::floor(std::trunc(v[1]) / 12);
  double month = std::fmod(std::trunc(v[1]), 12);
  if (month < 0) month += 12;
  // Refuses huge years before the cast to an integer, which would be undefined for a value out of
  // range.
  if (std::fabs(year) > 400000) return kNaN;
  // Counts from the first of the month and adds the date as plain days, so date 0 is the last day
  // of the previous month and 30 February runs on into March.
  double days = static_cast<double>(daysFromCivil(static_cast<std::int64_t>(year), static_cast<unsigned>(month) + 1, 1)) +
                std::trunc(v[2]) - 1;
  double time = days * kDay + std::trunc(v[3]) * 3600000 + std::trunc(v[4]) * 60000 + std::trunc(v[5]) * 1000 + std::trunc(v[6]);
  return std::fabs(time) > kMaxTime ? kNaN : time;
}

double offsetMs(Machine& m) { return m.host().timezoneOffsetMinutes() * 60000.0; }

Object* dateOf(const CallInfo& c) {
  Object* o = c.thisValue.object();
  return o && o->kind == ObjectKind::Date ? o : nullptr;
}

double timeOf(Object* date) { return date->primitive.isNumber() ? date->primitive.number() : kNaN; }

}  // namespace

// The numbers are positions in the names list of installMathBuiltins, and ASnative exposes them to
// scripts as well, so both places must keep the same order.
NativeFunction mathNative(int index) {
  return [index](Machine& m, const CallInfo& c) -> Value {
    // Every Math native converts its first two arguments, in order, whatever it uses;
    // a missing one is NaN, and further arguments are never looked at.
    double x = c.arguments.size() > 0 ? m.toNumber(c.arguments[0]) : kNaN;
    double y = c.arguments.size() > 1 ? m.toNumber(c.arguments[1]) : kNaN;
    switch (index) {
      case 0: return Value(std::fabs(x));
      case 1:
        if (c.arguments.empty()) return Value(HUGE_VAL);
        // With one argument y is NaN, so the result is NaN too. The test is explicit because
        // std::min compares with less-than and would give an answer that depends on the argument
        // order.
        return Value(std::isnan(x) || std::isnan(y) ? kNaN : std::min(x, y));
      case 2:
        if (c.arguments.empty()) return Value(-HUGE_VAL);
        return Value(std::isnan(x) || std::isnan(y) ? kNaN : std::max(x, y));
      case 3: return Value(std::sin(x));
      case 4: return Value(std::cos(x));
      case 5: return Value(std::atan2(x, y));
      case 6: return Value(std::tan(x));
      case 7: return Value(std::exp(x));
      case 8: return Value(std::log(x));
      case 9: return Value(std::sqrt(x));
      // Halves round upward, not away from zero: 2.5 gives 3 and -2.5 gives -2.
      case 10: return Value(std::floor(x + 0.5));
      case 11: return Value(m.random());
      case 12: return Value(std::floor(x));
      case 13: return Value(std::ceil(x));
      case 14: return Value(std::atan(x));
      case 15: return Value(std::asin(x));
      case 16: return Value(std::acos(x));
      case 17: return Value(std::pow(x, y));
      default: return Value(kNaN);
    }
  };
}

void installMathBuiltins(Machine& m) {
  Object* math = m.newObject();
  m.define(m.global(), "Math", Value(math));
  const std::pair<const char*, double> constants[] = {
      {"E", 2.718281828459045}, {"LN10", 2.302585092994046}, {"LN2", 0.6931471805599453},
      {"LOG10E", 0.4342944819032518}, {"LOG2E", 1.4426950408889634}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
  for (auto [name, value] : constants) m.define(math, name, Value(value), DontEnum | DontDelete | ReadOnly);
  const char* const names[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log",
                               "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
  for (int index = 0; index < static_cast<int>(std::size(names)); ++index)
    m.define(math, names[index], Value(m.newFunction(mathNative(index))), DontEnum | DontDelete | ReadOnly);
  // The old global random(n): an integer in [0, n).
  m.defineMethod(m.global(), "random", [](Machine& m, const CallInfo& c) -> Value {
    double limit = std::floor(argumentNumber(m, c, 0, 0));
    return Value(limit > 0 && std::isfinite(limit) ? std::floor(m.random() * limit) : 0.0);
  });
}

void installDateBuiltins(Machine& m) {
  // Kept on the machine because the ASnative lookup fetches the Date methods from this prototype
  // by name.
  m.datePrototype_ = m.newObject();
  Object* date = defineClass(m, "Date", m.datePrototype_, [](Machine& m, const CallInfo& c) -> Value {
    double time;
    if (c.arguments.empty()) {
      time = std::floor(m.host().clockUtcMilliseconds());
    } else if (c.arguments.size() == 1) {
      time = m.toNumber(c.argument(0));
    } else {
      double fields[7] = {0, 0, 1, 0, 0, 0, 0};
      for (std::size_t i = 0; i < 7 && i < c.arguments.size(); ++i) fields[i] = m.toNumber(c.arguments[i]);
      // Years 0 to 99 mean the 1900s, so 70 is 1970.
      if (fields[0] >= 0 && fields[0] <= 99) fields[0] += 1900;
      // join reads the fields as if they were UTC; subtracting the offset turns local time into
      // real UTC. At +120 minutes, local noon is stored as 10:00.
      time = join(fields) - offsetMs(m);
    }
    // Tested after the arguments are converted, so a plain call still runs their conversions
    // although it ignores the results.
    if (!c.construct) {
      // Date() called as a function gives today's date as text.
      Object* now = m.newObject(m.datePrototype_);
      now->kind = ObjectKind::Date;
      now->primitive = Value(std::floor(m.host().clockUtcMilliseconds()));
      return Value(m.toString(Value(now)));
    }
    Object* self = c.thisValue.object();
    self->kind = ObjectKind::Date;
    self->primitive = Value(std::fabs(time) > kMaxTime ? kNaN : time);
    return c.thisValue;
  });
  m.defineMethod(date, "UTC", [](Machine& m, const CallInfo& c) -> Value {
    // The year starts as NaN, so a call without arguments returns NaN.
    double fields[7] = {kNaN, 0, 1, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 7 && i < c.arguments.size(); ++i) fields[i] = m.toNumber(c.arguments[i]);
    if (fields[0] >= 0 && fields[0] <= 99) fields[0] += 1900;
    return Value(join(fields));
  });
  Object* p = m.datePrototype_;
  // Getters: field index, or 7 weekday; local or universal.
  const char* const localGetters[] = {"getFullYear", "getMonth", "getDate", "getHours", "getMinutes", "getSeconds", "getMilliseconds", "getDay"};
  const char* const utcGetters[] = {"getUTCFullYear", "getUTCMonth", "getUTCDate", "getUTCHours", "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "getUTCDay"};
  for (int field = 0; field < 8; ++field) {
    for (bool utc : {false, true}) {
      m.defineMethod(p, utc ? utcGetters[field] : localGetters[field], [field, utc](Machine& m, const CallInfo& c) -> Value {
        Object* d = dateOf(c);
        if (!d) return Value();
        double time = timeOf(d);
        if (std::isnan(time)) return Value(kNaN);
        Fields f = split(time + (utc ? 0 : offsetMs(m)));
        return Value(field == 7 ? f.weekday : f.value[field]);
      });
    }
  }
  m.defineMethod(p, "getYear", [](Machine& m, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    if (!d || std::isnan(timeOf(d))) return Value(kNaN);
    return Value(split(timeOf(d) + offsetMs(m)).value[0] - 1900);
  });
  m.defineMethod(p, "getTime", [](Machine&, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    return d ? Value(timeOf(d)) : Value();
  });
  m.defineMethod(p, "valueOf", [](Machine&, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    return d ? Value(timeOf(d)) : Value();
  });
  m.defineMethod(p, "getTimezoneOffset", [](Machine& m, const CallInfo&) -> Value {
    // The sign is flipped: the host's offset is what is added to UTC, while scripts expect UTC
    // minus local time, so +120 is returned as -120.
    return Value(-m.host().timezoneOffsetMinutes());
  });
  m.defineMethod(p, "setTime", [](Machine& m, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    if (!d) return Value();
    double time = std::trunc(argumentNumber(m, c, 0, kNaN));
    d->primitive = Value(std::fabs(time) > kMaxTime ? kNaN : time);
    return d->primitive;
  });
  // Setters replace fields from `first` on with their arguments.
  const std::pair<const char*, int> setters[] = {{"FullYear", 0}, {"Month", 1}, {"Date", 2}, {"Hours", 3},
                                                 {"Minutes", 4}, {"Seconds", 5}, {"Milliseconds", 6}};
  for (const auto& setter : setters) {
    const char* name = setter.first;
    int first = setter.second;
    for (bool utc : {false, true}) {
      std::string method = std::string(utc ? "setUTC" : "set") + name;
      m.defineMethod(p, method, [first, utc](Machine& m, const CallInfo& c) -> Value {
        Object* d = dateOf(c);
        if (!d) return Value();
        double offset = utc ? 0 : offsetMs(m);
        double time = timeOf(d);
        // An invalid date is edited as if it stood at midnight on 1 January 1970, so setting a
        // field can make it valid again.
        Fields f = split(std::isnan(time) ? 0 : time + offset);
        // How many fields a setter may replace: setFullYear also takes month and date, setHours
        // goes down to milliseconds, and the date setter stops at its own field.
        int limit = first == 0 ? 3 : first == 1 ? 2 : first == 3 ? 4 : first == 4 ? 3 : first == 5 ? 2 : 1;
        for (int i = 0; i < limit && static_cast<std::size_t>(i) < c.arguments.size(); ++i)
          f.value[first + i] = m.toNumber(c.arguments[static_cast<std::size_t>(i)]);
        // A call without arguments makes the date invalid.
        if (c.arguments.empty()) f.value[first] = kNaN;
        double joined = join(f.value);
        d->primitive = Value(std::isnan(joined) ? kNaN : joined - offset);
        return d->primitive;
      });
    }
  }
  m.defineMethod(p, "setYear", [](Machine& m, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    if (!d) return Value();
    double offset = offsetMs(m);
    // Month and date are kept, so moving 29 February to a year without one lands on 1 March
    // through join.
    Fields f = split(std::isnan(timeOf(d)) ? 0 : timeOf(d) + offset);
    double year = argumentNumber(m, c, 0, kNaN);
    f.value[0] = year >= 0 && year <= 99 ? year + 1900 : year;
    double joined = join(f.value);
    d->primitive = Value(std::isnan(joined) ? kNaN : joined - offset);
    return d->primitive;
  });
  m.defineMethod(p, "toString", [](Machine& m, const CallInfo& c) -> Value {
    Object* d = dateOf(c);
    if (!d) return Value("[object Object]");
    double time = timeOf(d);
    if (std::isnan(time)) return Value("Invalid Date");
    double offsetMinutes = m.host().timezoneOffsetMinutes();
    Fields f = split(time + offsetMinutes * 60000.0);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sign is printed on its own, so hours and minutes come from the magnitude: -210 gives
    // GMT-0330.
    int offset = static_cast<int>(std::fabs(offsetMinutes));
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", days[static_cast<int>(f.weekday)],
                  months[static_cast<int>(f.value[1])], static_cast<int>(f.value[2]), static_cast<int>(f.value[3]),
                  static_cast<int>(f.value[4]), static_cast<int>(f.value[5]), offsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60, f.value[0]);
    return Value(std::string(text));
  });
}

}  // namespace avm1
