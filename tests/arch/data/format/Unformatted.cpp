// A file that differs from the project's format: the check must name it.
int   Badly( int a ){ return a+1; }
