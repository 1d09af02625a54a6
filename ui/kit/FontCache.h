// The world's cache of TrueType fonts by face, size, colour and style.
#pragma once

class CFontCache
{
};
