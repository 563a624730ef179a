// LuaScriptManager: the call profiler and the allocation report.
#include "script/lua_script_manager.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "script/runtime_extensions.h"
#include "script/script_text.h"

#include <luajit-2.1/lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace Vexel {

namespace {

// How many entries each ranked list of the dump shows.
constexpr std::size_t _DUMP_LINES = 100;

const char16_t* KindText(const ProfileRecord& record)
{
    return record.mCFunc ? u"C" : u"Lua";
}

const char16_t* UnknownSource(const ProfileRecord& record)
{
    // Fills the place of the source in a report line when a record has none: nothing for a native
    // function, "Unknown" for a script function.
    return record.mCFunc ? u"" : u"Unknown";
}

// One line of a ranked list. The count is a copy because DumpProfile zeroes the record's own count
// before it prints; the name and source are still read through the pointer, so the record must
// outlive the list.
struct Ranked {
    const ProfileRecord* mRecord;
    _dword mCount;
    double mValue;  // milliseconds: the total or the average
};

// Descending; an equal value goes after the existing ones.
void InsertRanked(std::vector<Ranked>& list, const Ranked& entry)
{
    // The comparison is turned round to sort downwards, so this finds the first entry with a
    // smaller value. With 9, 5, 5, 2 in the list, a new 5 goes between the second 5 and the 2.
    auto at = std::upper_bound(list.begin(), list.end(), entry,
                               [](const Ranked& a, const Ranked& b) { return a.mValue > b.mValue; });
    list.insert(at, entry);
}

} // namespace

_qword ProfileCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are joined into one 64-bit count: 2 s and 5 ns give 2000000005. The
    // seconds are widened before they are multiplied.
    return _qword(now.tv_sec) * 1000000000ull + _qword(now.tv_nsec);
}

double CounterToMilliseconds(_qword ticks)
{
    return double(ticks) / 1000000.0;
}

void LuaScriptManager::EnableProfiler(bool enable)
{
    mProfiling = enable;
    // UpdateHook builds the mask from the profiling and the timing flag together, so switching the
    // profiler off during a timed run leaves the clock check in place.
    UpdateHook();
}

// Receives the call and return events that Hook passes on. A call pushes a record on the profile
// stack and a return pops one, so both must leave out the same functions, or later returns would
// meet the wrong record.
void LuaScriptManager::ProfileHook(lua_State* state, lua_Debug* debug)
{
    auto* manager = static_cast<LuaScriptManager*>(Globals().mScriptManager);
    if (manager == _null || !manager->mProfiling)
        return;
    bool call = debug->event == LUA_HOOKCALL;
    // The "f" option pushes the function itself, whose address becomes the key. A return needs
    // only the source fields for the filter below, so it pushes nothing.
    if (!lua_getinfo(state, call ? "nSf" : "S", debug))
        return;
    // Native functions have their own records; the engine's object handlers are no script's work.
    if ((debug->what != _null && debug->what[0] == 'C') ||
        (debug->source != _null && std::strcmp(debug->source, RuntimeExtensions::_ENGINE_CHUNK) == 0)) {
        // Only the call query left a function on the stack.
        if (call)
            lua_pop(state, 1);
        return;
    }
    if (!call) {
        manager->LeaveRecord(false);
        return;
    }
    // The key is the address of the closure, so two closures made from the same source lines are
    // counted apart.
    auto key = _qword(reinterpret_cast<std::uintptr_t>(lua_topointer(state, -1)));
    lua_pop(state, 1);
    auto found = manager->mProfileRecords.Find(key);
    if (!found) {
        ProfileRecord record;
        // Name and source are stored at the first call only; a function later called under another
        // name keeps the first one. DumpProfile leaves out records whose name is empty.
        record.mName = WideText(debug->name != _null ? debug->name : "");
        const char* source = debug->source != _null ? debug->source : "";
        // A leading '@' marks a source that is a file name, and is dropped: "@ui/main.lua" becomes
        // "ui/main.lua". Other sources use the runtime's short printable form.
        record.mSource = WideText(source[0] == '@' ? source + 1 : debug->short_src);
        record.mLine = debug->linedefined;
        found = manager->mProfileRecords.Insert(key, record);
    }
    ProfileRecord* record = &found.Value();
    // Script and native records share one table, both keyed by address; a native record must not
    // be entered as a script function.
    if (!VEXEL_CHECK(record != _null && record->mCFunc == _false))
        return;
    manager->EnterRecord(record);
}

void LuaScriptManager::EnterRecord(ProfileRecord* record)
{
    record->mStart = ProfileCounter();
    mProfStack.Push(record);
}

// Unlike ProfileHook, this creates no record: one marked as native must already be stored under
// the function's handle, or the call is not measured.
void LuaScriptManager::EnterProfiledNative(NativeHandle function)
{
    auto found = mProfileRecords.Find(_qword(reinterpret_cast<std::uintptr_t>(function)));
    ProfileRecord* p = found ? &found.Value() : _null;
    if (!VEXEL_CHECK(p != _null && p->mCFunc))
        return;
    EnterRecord(p);
    // Notes on the frame of the native call in progress that a record was pushed for it.
    if (mCallFrames.Length() > 0)
        mCallFrames.Top().mProfiled = true;
}

// Adds one finished call to its record. The time is wall time since the start, so it includes the
// calls made inside.
void LuaScriptManager::FinishRecord(ProfileRecord* record)
{
    _qword elapsed = ProfileCounter() - record->mStart;
    record->mCount++;
    record->mTotal += elapsed;
    double milliseconds = CounterToMilliseconds(elapsed);
    // A threshold below 1 turns this report off. The limit itself is not reported: with 20, a call
    // of exactly 20 ms stays silent and one of 20.5 ms is logged.
    if (mProfileThreshold < 1 || milliseconds <= double(mProfileThreshold))
        return;
    TraceLog(u"[LS] Cost too much time, threshold is %ld ms", mProfileThreshold);
    TraceLog(u"");
    if (!record->mSource.IsEmpty())
        TraceLog(u"  [%ls], %ls, (%ls:%d), cost %3.2f ms", KindText(*record), record->mName.Text(),
                 record->mSource.Text(), record->mLine, milliseconds);
    else
        TraceLog(u"  [%ls], %ls, (%ls), cost %3.2f ms", KindText(*record), record->mName.Text(),
                 UnknownSource(*record), milliseconds);
    TraceLog(u"");
}

void LuaScriptManager::LeaveRecord(bool native)
{
    if (!VEXEL_CHECK(mProfStack.Length( ) > 0))
        return;
    ProfileRecord* p = mProfStack.Top();
    // A null entry is a boundary on the stack, and a record of the other kind belongs to another
    // call. Either one stays where it is, so a stray return cannot remove it.
    if (p == _null || p->mCFunc != native) {
        Assert("p !=_null && p->mCFunc == cfunc", __FILE__, __LINE__);
        return;
    }
    mProfStack.Pop();
    FinishRecord(p);
}

void LuaScriptManager::CloseProfileFrames()
{
    // Calls that an error interrupted never saw their return: count them here.
    for (;;) {
        if (mProfStack.Length() == 0) {
            Assert("finish", __FILE__, __LINE__);
            return;
        }
        // The entry is popped before it is tested, so the null boundary that ends the loop is
        // removed as well. Records below it belong to outer calls and stay.
        ProfileRecord* record = mProfStack.Top();
        mProfStack.Pop();
        if (record == _null)
            return;
        FinishRecord(record);
    }
}

// Ranks the finished calls by total and by average time, then logs both lists. Each dump covers
// only the calls since the one before, because the counters are reset on the way.
void LuaScriptManager::DumpProfile()
{
    std::vector<Ranked> byTotal;
    std::vector<Ranked> byAverage;
    for (auto& node : mProfileRecords) {
        ProfileRecord& record = node.mValue;
        if (record.mName.IsEmpty() || record.mCount == 0)
            continue;
        double total = CounterToMilliseconds(record.mTotal);
        InsertRanked(byTotal, Ranked{&record, record.mCount, total});
        // The count is not 0 here, so the division is defined. Four calls that took 12 ms together
        // rank with 12 in the first list and 3 in this one.
        InsertRanked(byAverage, Ranked{&record, record.mCount, total / record.mCount});
        // Only the counters are cleared. The record stays in the table, since both lists point to
        // it and later calls go on using it.
        record.mCount = 0;
        record.mTotal = 0;
    }
    TraceLog(u"[LS] Dump lua profile Begin");
    TraceLog(u"");
    TraceLog(u"[LS] Order by total call cost (ms)");
    for (std::size_t i = 0; i < byTotal.size() && i < _DUMP_LINES; i++) {
        const ProfileRecord& record = *byTotal[i].mRecord;
        if (!record.mSource.IsEmpty())
            TraceLog(u"  [%ls], %ls, (%ls:%d), called %d time(s), total call cost %3.2f ms", KindText(record),
                     record.mName.Text(), record.mSource.Text(), record.mLine, byTotal[i].mCount, byTotal[i].mValue);
        else
            TraceLog(u"  [%ls], %ls, (%ls), called %d time(s), total call cost %3.2f ms", KindText(record),
                     record.mName.Text(), UnknownSource(record), byTotal[i].mCount, byTotal[i].mValue);
    }
    // With 130 ranked records, 100 are printed and this line says "30 more ...".
    if (byTotal.size() > _DUMP_LINES)
        TraceLog(u"  %d more ...", int(byTotal.size() - _DUMP_LINES));
    TraceLog(u"");
    TraceLog(u"[LS] Order by avg call cost (ms)");
    for (std::size_t i = 0; i < byAverage.size() && i < _DUMP_LINES; i++) {
        const ProfileRecord& record = *byAverage[i].mRecord;
        if (!record.mSource.IsEmpty())
            TraceLog(u"  [%ls], %ls, (%ls:%d), called %d time(s), avg call cost %3.2f ms", KindText(record),
                     record.mName.Text(), record.mSource.Text(), record.mLine, byAverage[i].mCount,
                     byAverage[i].mValue);
        else
            TraceLog(u"  [%ls], %ls, (Unknown), called %d time(s), avg call cost %3.2f ms", KindText(record),
                     record.mName.Text(), byAverage[i].mCount, byAverage[i].mValue);
    }
    if (byAverage.size() > _DUMP_LINES)
        TraceLog(u"  %d more ...", int(byAverage.size() - _DUMP_LINES));
    TraceLog(u"");
    TraceLog(u"[LS] Dump lua profile finished");
}

// Adds up allocations by the place that made them. Sizes are only added, so a total says how much
// a place asked for, not how much it still holds.
void LuaScriptManager::AllocationHook(void* context, _dword size, const char* function, const char* source, int line)
{
    auto* manager = static_cast<LuaScriptManager*>(context);
    // The key joins source, line and function, so two allocating lines of one function are
    // reported apart.
    String key = StringFormatter::Format(u"%ls:%d:%ls", WideText(source).Text(), line, WideText(function).Text());
    auto found = manager->mAllocationRecords.Find(key);
    if (!found)
        found = manager->mAllocationRecords.Insert(key, AllocationRecord());
    found.Value().mCount++;
    found.Value().mTotal += size;
}

// A positive threshold starts the tracking; 0 or less ends it and logs the report. A second
// positive call only replaces the threshold and keeps what was collected.
void LuaScriptManager::TrackAllocations(int threshold)
{
    if (threshold > 0) {
        mAllocationThreshold = threshold;
        RuntimeExtensions::SetAllocationHook(mLuaState, AllocationHook, this);
        return;
    }
    // A negative stored threshold means that no tracking is active, so there is nothing to report.
    if (mAllocationThreshold < 0)
        return;
    // The hook goes first, so that no allocation changes the table while the entries below point
    // to its keys.
    RuntimeExtensions::SetAllocationHook(mLuaState, _null, _null);
    struct Entry {
        const String* mKey;
        AllocationRecord mRecord;
    };
    std::vector<Entry> entries;
    // The threshold applies to the total of a place, not to one allocation: with 1000, four
    // allocations of 300 bytes are listed because they make 1200.
    for (auto& node : mAllocationRecords)
        if (node.mValue.mTotal >= _dword(mAllocationThreshold))
            entries.push_back(Entry{&node.mKey, node.mValue});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.mRecord.mTotal > b.mRecord.mTotal; });
    TraceLog(u"[LS] Dump Lua Alloc Begin");
    TraceLog(u"[LS] Order by total alloc size (byte)");
    // The columns are the place, total bytes, number of allocations and average size, rounded
    // down. The count is at least 1, as AllocationHook raises it as soon as it adds a record.
    for (const Entry& entry : entries)
        TraceLog(u"%ls\t\t%d\t%d\t%d", entry.mKey->Text(), entry.mRecord.mTotal, entry.mRecord.mCount,
                 entry.mRecord.mTotal / entry.mRecord.mCount);
    TraceLog(u"[LS] Dump Lua Alloc End");
    // Cleared only after the printing, because the entries hold pointers to the keys.
    mAllocationRecords.Clear();
    mAllocationThreshold = -1;
}

} // namespace Vexel
