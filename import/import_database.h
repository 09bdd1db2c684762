// ImportDatabase: Ingestra's configuration-database object, with the XML
// file of the next import and the importing user group.
//
// The program keeps two of them (import/main.cc): `configDb`, on which every
// import runs, and `defaultValueDb`, which supplies the defaults. An import
// object is told its default-value object once (setDefaultValues); the
// populate members and the reader's fallbacks read defaults from it.
//
//   setXmlFile / setUserGroup   keep their value until set again.
//   hasWriteAccess (node path without index)
//       true when the user group has the write bit (2) on the node.
//   populate (device 0..3)
//       one first-generation file (xmlFile) into the device, in one
//       transaction, through the populate members in their fixed order
//       (import/populate_members.h), then devicePresent = "1" when the user
//       group may write /devices/deviceConfigurations. Rows stay pending.
//       More IEC objects than an open list holds fail before anything is
//       written.
//       Prints "Start: populate" and the timing line "populate took Nms to
//       run." (device 0 also the "populateIEC80670" section first).
//   populateFromSFTPXML (device 0..3)
//       the short variant of -s: identity, logic formulas (device 0) and the
//       reporting channels; devicePresent without a rights test.
//   importNodeFormat (source, destination: "SYSTEM", "ALL" or a number)
//       one node-format file (xmlFile) as pending rows (import/node_format_import.cc);
//       a destination device outside 0..3, an entry it would write where its
//       node's list rule does not allow (configdb/list_rule.h), or a
//       single-entry node it would leave without entry 0, fails before
//       anything is written.
//   fixDeviceTypes ()
//       clears the master bit 0x8000 of every pending deviceType but device 0's.
//   fillDefaults ("SYSTEM" or a device number 0..3)
//       copies the defaults of the system or of one device as committed
//       rows, in one transaction (-f).
//   putPendingDefaults (device number 0..3)
//       the device's defaults as pending rows that the next commit turns
//       into what fillDefaults would have left, in the caller's transaction
//       (a device part of -r).
//   ImportTransaction
//       the imports of one command of several files (-r, -z) as one
//       transaction, from before its first write to its end: while it is
//       open, populate, populateFromSFTPXML and importNodeFormat write
//       inside it instead of in transactions of their own. It takes the
//       write lock at once and keeps every changed page in memory until it
//       ends (no cache spill, which would take the exclusive lock early):
//       another client's write, commit or revert meets the lock, and its
//       reads go on seeing the rows committed before. end() writes the
//       imports' rows as they are, pending (-z); commit() first turns the
//       pending rows into committed ones inside it (-r). Left without
//       either (a failure) it stays open and nothing of it is written: the
//       engine discards it when the connection closes or the process ends.
//
// populate and populateFromSFTPXML refuse a document whose root element is
// not Config (without a namespace) before anything is written.
//
// Failures are thrown as TextError ("only device indices 0-3 allowed",
// "Error: root element <name> is not Config in file: " + file,
// "deviceFrom: no conversion possible", "deviceTo: no conversion possible",
// the reader's and the database's messages) or as the conversion errors of
// common/conversions.h. An import that fails leaves its transaction open:
// nothing of it is committed, and the engine discards it at process end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "configdb/config_database.h"
#include "configdb/list_rule.h"

class ConfigReader;

class ImportDatabase : public ConfigDatabase {
public:
    ImportDatabase();

    void setXmlFile(const std::string& file) { xmlFile_ = file; }
    const std::string& xmlFile() const { return xmlFile_; }
    void setUserGroup(int32_t group) { userGroup_ = group; }
    int32_t userGroup() const { return userGroup_; }

    // The default-value database the imports read from (must outlive this).
    void setDefaultValues(ImportDatabase& defaults) { defaultValues_ = &defaults; }
    // "Error: no default-value database" when none was set.
    ImportDatabase& defaultValues() const;

    bool hasWriteAccess(const std::string& nodePath);

    int populate(int device);
    int populateFromSFTPXML(int device);

    int importNodeFormat(const std::string& source, const std::string& destination);
    void fixDeviceTypes();

    void fillDefaults(const std::string& target);
    void putPendingDefaults(int32_t device);

    class ImportTransaction {
    public:
        explicit ImportTransaction(ImportDatabase& db);
        ~ImportTransaction();
        ImportTransaction(const ImportTransaction&) = delete;
        ImportTransaction& operator=(const ImportTransaction&) = delete;
        void end();
        void commit();

    private:
        ImportDatabase& db_;
    };

private:
    // The transaction of one import: its own, or the open command's.
    void beginImport();
    void endImport();
    std::vector<DefaultRow> defaultRowsOf(const std::string& target);

    std::string xmlFile_;
    int32_t userGroup_ = 1;
    ImportDatabase* defaultValues_ = nullptr;
    bool inCommand_ = false;
};
