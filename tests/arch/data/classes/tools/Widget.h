// Tools are no product code either.
struct CWidget
{
};
