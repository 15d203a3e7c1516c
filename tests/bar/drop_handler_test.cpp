// What a drop on a cell takes, what it ignores, and the Busy pass-through.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

#include "base/text.h"
#include "net/id_http.h"
#include "net/id_location.h"
#include "support/bar_fixture.h"

namespace zx {
namespace {

using test::BarFixture;

// Plays a drop of `url` on cell i; returns true when the cell was let navigate.
bool Drop(BarFixture& f, int i, const std::string& url) {
    return f.engine(f.cell(i)).SimulateNavigation(url);
}

std::vector<std::string> PageFor(const std::string& address) {
    return MakeImagePage(CellPageTemplate(), address);
}

TEST(DropHandler, TakesOnlyTheImageExtensionsInAnyCase) {
    BarFixture f;
    const std::vector<std::string> taken = {"http://h/a.jpg", "http://h/a.jpeg", "http://h/a.png", "http://h/a.gif",
                                            "http://h/a.bmp", "http://h/a.ico", "http://h/a.webp", "http://h/a.avif",
                                            "http://h/a.svg", "http://h/a.JPG", "http://h/a.Jpeg", "http://h/a.SVG",
                                            "http://h/a.Png",
                                            // The longest address there may be.
                                            "http://h/" + std::string(kMaxAddressLength - 13, 'a') + ".png",
                                            // The query is split off the document part but stays in the address.
                                            "http://h/dir/pic.png?w=10&h=5", "http://h/x.jpg#top"};
    for (const std::string& url : taken) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Drop(f, 2, url)) << "a drop never navigates the cell";
        EXPECT_EQ(f.cell(2).HTMLCode().Lines(), PageFor(url));
    }
    f.fill(2, "http://h/keep.png");
    const std::vector<std::string> ignored = {"http://h/" + std::string(kMaxAddressLength - 12, 'a') + ".png",
                                              "http://h/a.jpe",
                                              "http://h/a.png ",
                                              "http://h/a.jpg.exe",
                                              "http://h/gallery/",
                                              "http://h/noext",
                                              "http://h/show.php?img=a/b.jpg",
                                              "http://host?x=1.png",
                                              "http://h/img/id=42/pic.jpg",
                                              "http://h/a.png:1",
                                              "",
                                              "about:blank"};
    for (const std::string& url : ignored) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Drop(f, 2, url));
        EXPECT_EQ(f.cell(2).HTMLCode().Lines(), PageFor("http://h/keep.png"));
    }
    EXPECT_TRUE(f.fake->shownBoxes.empty());
}

// A thumbnail inside a link drops as the link's page; the image that the
// drag's markup names is taken instead, when it is an image address itself.
TEST(DropHandler, TheImageOfALinkedThumbnailIsTakenForTheLinksPage) {
    BarFixture f;
    const struct {
        std::string link, image, taken;
    } rows[] = {
        {"https://gallery.example/photo/123", "https://img.example/t/123.jpg", "https://img.example/t/123.jpg"},
        {"http://h/page.html", "http://h/IMG.PNG?w=1", "http://h/IMG.PNG?w=1"},
        {"http://h/a.png", "http://h/other.jpg", "http://h/a.png"},  // an image itself: the drop's own address
        {"http://h/page", "http://h/page2", ""},
        {"http://h/page", "ftp://h/x.jpg", ""},
        {"http://h/page", "http://h/x.jpg\n<b>.jpg", ""},
        {"http://h/page", "http://a@b@evil/x.jpg", ""},
        {"http://h/page", "", ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].link + " " + rows[i].image);
        const int cell = static_cast<int>(i);
        EXPECT_FALSE(f.engine(f.cell(cell)).SimulateNavigation(rows[i].link, rows[i].image));
        if (rows[i].taken.empty())
            EXPECT_EQ(f.cell(cell).HTMLCode().Count(), 0);
        else
            EXPECT_EQ(f.cell(cell).HTMLCode().Lines(), PageFor(rows[i].taken));
    }
    EXPECT_EQ(f.engine(f.cell(0)).DroppedImage, "") << "known only while the drop is announced";
}

// The engine shows the image from the server it reads; Download fetches from
// the one the client's splitter reads. Where they could differ, or a control
// character could split the page or be dropped by the engine, the drop is
// ignored.
TEST(DropHandler, IgnoresControlCharactersAndHostsReadTwoWays) {
    BarFixture f;
    const std::vector<std::string> taken = {
        "http://user:pw@h:8080/a.png",
        "http://[::1]:8080/a.png",
        "https://127.0.0.1/a.png",
        "http://h.example./a.png",
        "http://h:/a.png",
        "http://h/a\\b.png?c=d#e@f",
        "/tmp/ok.png",  // a local name: no host to read
    };
    f.fake->origins = {{"/tmp/ok.png", "http://h/ok.png"}};
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(taken[i]);
        Drop(f, static_cast<int>(i) + 10, taken[i]);
        EXPECT_TRUE(IsImagePage(f.cell(static_cast<int>(i) + 10).HTMLCode()));
    }
    const std::vector<std::string> ignored = {
        "http://h/a.png\n<img src=x onerror=alert(1)>.png",
        "http://h/a\r.png",
        std::string("http://h/a\0.png", 15),
        "http://h/a\t.png",
        "http://h/a\x7f.png",
        "http://h/a\xc2\x85.png",
        "/tmp/a\n.png",
        // The engine ends the host at "?" or "#" and the splitter at "/".
        "http://127.0.0.1:8001?@127.0.0.2:8002/x.jpg",
        "http://127.0.0.1:8001#@127.0.0.2:8002/x.jpg",
        "http://h\\@evil/x.jpg",
        "http:\\\\h\\x.jpg",
        "http:///h/x.jpg",
        "http:/h/x.jpg",
        "http:h/x.jpg",
        "http:x.jpg?u=http://evil/",
        "httpx://h/x.jpg",
        // The splitter takes the first "@", the engine the last.
        "http://a@b@evil/x.jpg",
        // Forms the engine reads as an IPv4 address, or decodes first.
        "http://2130706433/x.jpg",
        "http://0x7f.0.0.1/x.jpg",
        "http://127.1/x.jpg",
        "http://017.0.0.1/x.jpg",
        "http://1.2.3.4./x.jpg",
        "http://%31.2.3.4/x.jpg",
        "http://h\xc3\xa9/x.jpg",
        "http://a b/x.jpg",
        // Ports and brackets.
        "http://h:8o/x.jpg",
        "http://h:123456/x.jpg",
        "http://h:65536/x.jpg",
        "http://h:1:2/x.jpg",
        "http://[::1/x.jpg",
        "http://x[::1]/x.jpg",
        "http://[::1]x/x.jpg",
        "http://[g::1]/x.jpg",
    };
    f.fill(5, "http://h/keep.png");
    for (const std::string& url : ignored) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Drop(f, 5, url));
        EXPECT_EQ(f.cell(5).HTMLCode().Lines(), PageFor("http://h/keep.png"));
    }
    EXPECT_TRUE(f.fake->shownBoxes.empty());
}

TEST(DropHandler, SchemeTestIsCaselessAndTheAddressIsKeptAsDropped) {
    BarFixture f;
    Drop(f, 0, "HTTP://EXAMPLE.ORG/Pics/A.png");
    EXPECT_EQ(f.cell(0).HTMLCode()[0], "<!3423HTTP://EXAMPLE.ORG/Pics/A.png>");
    Drop(f, 1, "https://h/b.gif");
    EXPECT_EQ(f.cell(1).HTMLCode()[0], "<!3423https://h/b.gif>");
    // The address goes into the page's src attribute; the marker line keeps it
    // byte for byte and reads back unchanged.
    const std::string odd = "http://h/a\"b<c>&d.png";
    Drop(f, 2, odd);
    ASSERT_TRUE(IsImagePage(f.cell(2).HTMLCode()));
    EXPECT_EQ(AddressFromMarkerLine(f.cell(2).HTMLCode()[0]), odd);
    EXPECT_EQ(f.cell(2).HTMLCode().Count(), 41);
}

TEST(DropHandler, BusyLetsEveryNavigationPassAndChangesNothing) {
    BarFixture f;
    // A navigation announced while cell 2 takes a drop passes untouched.
    bool cancel = true;
    f.cell(2).HTMLCode().OnChange = [&] { f.form1->EmbeddedWB1BeforeNavigate2(&f.cell(3), "http://h/a.png", cancel); };
    EXPECT_FALSE(Drop(f, 2, "http://h/b.png"));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(f.cell(3).HTMLCode().Count(), 0);

    // A fresh cell gets its first document through "about:blank", which the
    // handler lets through while it loads the image page.
    auto& engine = f.engine(f.cell(3));
    EXPECT_FALSE(Drop(f, 3, "http://h/a.png"));
    EXPECT_EQ(engine.navigations, std::vector<std::string>{"about:blank"});
    ASSERT_EQ(engine.loads.size(), 1u);
    EXPECT_EQ(engine.currentText, JoinLinesCRLF(PageFor("http://h/a.png")));
    // Outside a drop the same navigation is vetoed.
    EXPECT_FALSE(Drop(f, 4, "about:blank"));
}

TEST(DropHandler, BusyIsClearedWhenLoadingThrows) {
    BarFixture f;
    f.cell(6).HTMLCode().OnChange = [] { throw std::runtime_error("view failed"); };
    bool cancel = false;
    EXPECT_THROW(f.form1->EmbeddedWB1BeforeNavigate2(&f.cell(6), "http://h/a.png", cancel), std::runtime_error);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(Drop(f, 7, "about:blank")) << "the next navigation is vetoed again";
}

TEST(DropHandler, UsesTheTemplateTheBarHolds) {
    BarFixture f;
    Drop(f, 0, "http://h/a.png");
    EXPECT_EQ(f.cell(0).HTMLCode().Lines(), PageFor("http://h/a.png"));
    EXPECT_EQ(f.form1->IdHTTP1->URL().Document(), "a.png") << "the client's own splitter cut the address";
}

}  // namespace
}  // namespace zx
