// EntryWrites: writes of many keys of one list entry (node id, list index),
// each by ConfigDatabase::setValue's rule, but with the states of the
// entry's rows read once, when the object is made, instead of once per key,
// and the new rows inserted together by finish(), in the order they were
// set, instead of one statement each: for the imports, which set most keys
// of every entry they touch. After finish() the entry's rows are what the
// same setValue calls would have left; rows set and not finished are not
// written, so call finish() also when the work fails on the way. Once the
// engine has ended the transaction (config_database.h) finish() writes
// nothing and fails with the failure that ended it.
//
// While an object is in use nothing else may write the entry's rows: use it
// inside one transaction (which keeps other programs out) and write the
// entry through it only. Failures are setValue's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ConfigDatabase;
class Statement;

// The states the rows of one key are in, as the engine compares
// transactionLock with a number (integers and reals; NULL or text rows are
// in no state).
class KeyStates {
public:
    void add(const Statement& row, int column);
    void add(int32_t state) { states_.push_back(state); }
    bool has(int32_t state) const;
    // Every row in `from` is now in `to`.
    void move(int32_t from, int32_t to);

private:
    std::vector<double> states_;
};

class EntryWrites {
public:
    EntryWrites(ConfigDatabase& db, const std::string& nodeId, const std::string& listIndex,
                const std::string& state);
    void set(const std::string& key, const std::string& value);
    void finish();

private:
    struct Key {
        KeyStates states;
        std::optional<std::size_t> waiting;  // its row among inserts_
    };
    struct Insert {
        std::string key, value;
        int32_t state;
    };
    struct KeyWrites;

    ConfigDatabase& db_;
    std::string state_;
    int32_t node_ = 0, index_ = 0, lock_ = 0;
    std::unordered_map<std::string, Key> keys_;
    std::vector<Insert> inserts_;
};
