// A game file in a folder the folder table does not know.
