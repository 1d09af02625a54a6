// Tests are no product code: their classes do not count.
class CWidget
{
};
