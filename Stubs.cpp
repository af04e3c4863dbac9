/*
 * Plain per-pixel loops for the filters: each apply gets its output from createSurface, fills it
 * and returns it. POINT stamps out the filters that keep the image's size, the rotations swap
 * width and height, and the convolutions hand a kernel, factor and bias to conv. Pixels are 32-bit
 * words indexed as y*w+x, so rows must follow each other without padding.
 */
#include "GrayscaleFilter.h"
#include "NegativeFilter.h"
#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"
#include "ConvolutionBlurFilter.h"
#include "ConvolutionMotionBlurFilter.h"
#include "ConvolutionEdgeFilter.h"
#include "ConvolutionEmbossFilter.h"
#include "ConvolutionMeanFilter.h"
#include "ConvolutionSharpenFilter.h"
#include <cstdint>
static const uint32_t* in(const SDL_Surface* s){return static_cast<const uint32_t*>(s->pixels);}
static uint32_t* outp(SDL_Surface* s){return static_cast<uint32_t*>(s->pixels);}
#define POINT(C, EXPR) SDL_Surface* C::apply(const SDL_Surface* s){ SDL_Surface* o=createSurface(s->w,s->h); int w=s->w,h=s->h; for(int y=0;y<h;++y)for(int x=0;x<w;++x){uint32_t p=in(s)[y*w+x]; (void)p; outp(o)[y*w+x]= EXPR;} return o;}
POINT(GrayscaleFilter, 0xFF000000u | (p & 0xFFu) * 0x010101u)
POINT(NegativeFilter, 0xFF000000u | (~p & 0xFFFFFFu))
POINT(FlipHorizontalFilter, in(s)[y*w + (w-1-x)])
POINT(FlipVerticalFilter, in(s)[(h-1-y)*w + x])
SDL_Surface* RotateLeftFilter::apply(const SDL_Surface* s){int w=s->w,h=s->h; SDL_Surface* o=createSurface(h,w); for(int y=0;y<h;++y)for(int x=0;x<w;++x) outp(o)[(w-1-x)*h+y]=in(s)[y*w+x]; return o;}
// A source with w=3 and h=2 gives an output 2 wide: pixel (0,0) lands at 0*2+1=1, the top right
// corner.
SDL_Surface* RotateRightFilter::apply(const SDL_Surface* s){int w=s->w,h=s->h; SDL_Surface* o=createSurface(h,w); for(int y=0;y<h;++y)for(int x=0;x<w;++x) outp(o)[x*h+(h-1-y)]=in(s)[y*w+x]; return o;}
static SDL_Surface* conv(Filter& f, const SDL_Surface* s, int kw, int kh, const double* k, double fac, double bias){
 int w=s->w,h=s->h; SDL_Surface* o=f.createSurface(w,h);
 // Neighbours wrap round the edges. % keeps the sign, hence the added h: y=0, ky=0, kh=3 gives -1,
 // which becomes h-1.
 for(int y=0;y<h;++y)for(int x=0;x<w;++x){double r=0,g=0,b=0; for(int ky=0;ky<kh;++ky)for(int kx=0;kx<kw;++kx){int sy=((y+ky-kh/2)%h+h)%h, sx=((x+kx-kw/2)%w+w)%w; uint32_t p=in(s)[sy*w+sx]; double kk=k[ky*kw+kx]; r+=((p>>16)&255)*kk; g+=((p>>8)&255)*kk; b+=(p&255)*kk;}
 // Clamped because a value outside 0 to 255 would spill into the other channels once shifted.
 auto cl=[&](double v){int i=int(v*fac+bias); return uint32_t(i<0?0:i>255?255:i);}; outp(o)[y*w+x]=0xFF000000u|cl(r)<<16|cl(g)<<8|cl(b);} return o;}
SDL_Surface* ConvolutionBlurFilter::apply(const SDL_Surface* s){double k[9]={0,.2,0,.2,.2,.2,0,.2,0}; return conv(*this,s,3,3,k,1,0);}
SDL_Surface* ConvolutionMotionBlurFilter::apply(const SDL_Surface* s){double k[81]={}; for(int i=0;i<9;++i)k[i*9+i]=1; return conv(*this,s,9,9,k,1.0/9,0);}
SDL_Surface* ConvolutionEdgeFilter::apply(const SDL_Surface* s){double k[9]={-1,-1,-2,8,-2,-1,-1,0,0}; return conv(*this,s,3,3,k,1,0);}
// The weights sum to 0, so a flat area comes out as the bias, 128.
SDL_Surface* ConvolutionEmbossFilter::apply(const SDL_Surface* s){double k[9]={-1,-1,0,-1,0,1,0,1,1}; return conv(*this,s,3,3,k,1,128);}
SDL_Surface* ConvolutionMeanFilter::apply(const SDL_Surface* s){double k[9]={1,1,1,1,1,1,1,1,1}; return conv(*this,s,3,3,k,1.0/9,0);}
SDL_Surface* ConvolutionSharpenFilter::apply(const SDL_Surface* s){double k[9]={-1,-1,-2,9,-2,-1,-1,0,0}; return conv(*this,s,3,3,k,1,0);}
