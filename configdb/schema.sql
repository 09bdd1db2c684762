-- The two tables of the configuration database and the default-value database.
--
-- nodeId, listIndex and transactionLock are declared INTEGER and key, value
-- TEXT so that column affinity converts a value bound in the other form (a
-- node id bound as text still matches an integer column). accessRights has
-- no declared type: installed files hold it as an integer or as decimal text,
-- and both must read back the way they were stored.

CREATE TABLE IF NOT EXISTS nodes (
    nodeId              INTEGER,
    nodePath            TEXT,
    nodeName            TEXT,
    nodeType            INTEGER,
    arraySize           INTEGER,
    structsPerDevice    INTEGER,
    systemParameters    INTEGER,
    defaultsAllFromZero INTEGER,
    accessRights,
    nodeDescription     TEXT
);

-- transactionLock: 0 committed, 1 pending, 7 committed but replaced or
-- marked for deletion until the next commit.
CREATE TABLE IF NOT EXISTS dataItems (
    nodeId          INTEGER,
    listIndex       INTEGER,
    key             TEXT,
    value           TEXT,
    type            TEXT,
    transactionLock INTEGER
);

CREATE INDEX IF NOT EXISTS nodesByPath ON nodes (nodePath);
CREATE INDEX IF NOT EXISTS dataItemsByValue ON dataItems (nodeId, listIndex, key);
